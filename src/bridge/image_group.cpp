/*
 * The image group's commands. "new" checks the page's byte array against the given width and
 * height and stores the image as a resource of the calling web view, answering with its resource
 * id. "rgba" and "size" look that id up again and answer with the pixels or the dimensions.
 * from_bytes and from_path always fail with a fixed text. The table at the end maps each command
 * name to its handler, and image_group hands that table to the answering command handler.
 */
#include "bridge/bridge_state.h"
#include "bridge/built_in_groups.h"
#include "bridge/command_table.h"
#include "bridge/image.h"
#include "bridge/page_call.h"

namespace lomis {

namespace {

constexpr const char* kFromBytesUnsupportedText =
    "creating an image from bytes is supported only when ICO or PNG image support is enabled";
constexpr const char* kFromPathUnsupportedText =
    "creating an image from a file path is supported only when ICO or PNG image support is enabled";

// Shared by rgba and size: reads "rid" and looks it up as an Image in the caller's web view's
// resource table, passing any lookup error on unchanged.
Result<std::shared_ptr<Image>> image_argument(const PageCall& call) {
  auto rid = call.args().u32("rid");
  if (!rid) return std::unexpected(rid.error());
  return call.app.bridge().resources(call.webview_label)->get<Image>(*rid);
}

// Checks run in the order rgba, width, height, then the size match, so the first bad argument is
// the one reported; a byte-list error is rewrapped as an invalid "rgba" argument.
Status new_image(const PageCall& call) {
  CommandArgs args = call.args();
  auto rgba_value = args.required("rgba");
  if (!rgba_value) return std::unexpected(rgba_value.error());
  auto rgba = bytes_from_json(**rgba_value);
  if (!rgba) return std::unexpected(args.invalid("rgba", rgba.error().message));
  auto width = args.u32("width");
  if (!width) return std::unexpected(width.error());
  auto height = args.u32("height");
  if (!height) return std::unexpected(height.error());
  auto image = make_image(std::move(*rgba), *width, *height);
  if (!image) return std::unexpected(image.error());
  uint32_t rid = call.app.bridge().resources(call.webview_label)->add(std::make_shared<Image>(std::move(*image)));
  call.resolve(rid);
  return {};
}

Status rgba(const PageCall& call) {
  auto image = image_argument(call);
  if (!image) return std::unexpected(image.error());
  call.resolve_bytes((*image)->rgba);
  return {};
}

Status size(const PageCall& call) {
  auto image = image_argument(call);
  if (!image) return std::unexpected(image.error());
  call.resolve(OrderedJson{{"width", (*image)->width}, {"height", (*image)->height}});
  return {};
}

Status from_bytes(const PageCall&) { return fail(kFromBytesUnsupportedText); }
Status from_path(const PageCall&) { return fail(kFromPathUnsupportedText); }

constexpr AnsweringCommandEntry kImageCommands[] = {
    {"new", new_image},
    {"rgba", rgba},
    {"size", size},
    {"from_bytes", from_bytes},
    {"from_path", from_path},
};

}  // namespace

CommandGroup image_group() {
  return CommandGroup{
      .name = kImageGroup,
      .initialize = nullptr,
      .handle = answering_command_handler(kImageCommands),
      .page_script = {},
      .own_scheme = {},
  };
}

}  // namespace lomis
