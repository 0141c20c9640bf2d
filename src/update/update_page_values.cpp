/*
 * Converts between the JSON the page sends and receives and the updater's own values. Header pairs
 * are decoded and checked before any request is made. An offer becomes the metadata object the
 * page sees, and download callbacks become the tagged event objects sent over the channel.
 */
#include "update/update_page_values.h"

#include "base/rfc3339.h"
#include "bridge/command_args.h"

namespace lomis {

Result<HttpHeaders> header_pairs(const OrderedJson& value) {
  // The value must be an array; an object or a string fails before any pair is read.
  if (!value.is_array()) return fail(CommandArgs::invalid_type(value, "a sequence of [name, value] pairs"));
  HttpHeaders headers;
  for (const OrderedJson& pair : value) {
    // The first malformed pair ends the parse, so no partial list is ever returned.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return fail(CommandArgs::invalid_type(pair, "a [name, value] pair of strings"));
    }
    // Repeated names are kept, each in its place.
    headers.push_back(HttpHeader{pair[0].get<std::string>(), pair[1].get<std::string>()});
  }
  return headers;
}

Status validate_headers(const HttpHeaders& headers) {
  for (const HttpHeader& header : headers) {
    // Returns the first invalid header's error unchanged and checks none after it.
    if (auto valid = validate_header(header.name, header.value); !valid) return valid;
  }
  return {};
}

OrderedJson update_metadata(uint32_t rid, const UpdateOffer& offer) {
  OrderedJson metadata = OrderedJson::object();
  metadata["rid"] = rid;
  metadata["currentVersion"] = offer.current_version;
  metadata["version"] = offer.version;
  // A missing date or body becomes JSON null rather than an absent key, so the page always
  // receives all six keys.
  metadata["date"] = offer.date ? OrderedJson(format_rfc3339(*offer.date)) : OrderedJson(nullptr);
  metadata["body"] = offer.body ? OrderedJson(*offer.body) : OrderedJson(nullptr);
  // The whole manifest is copied into the answer.
  metadata["rawJson"] = offer.raw_json;
  return metadata;
}

OrderedJson download_started_event(std::optional<uint64_t> content_length) {
  OrderedJson data = OrderedJson::object();
  // null when the server gave no length.
  data["contentLength"] = content_length ? OrderedJson(*content_length) : OrderedJson(nullptr);
  OrderedJson event = OrderedJson::object();
  event["event"] = "Started";
  event["data"] = std::move(data);
  return event;
}

OrderedJson download_progress_event(size_t chunk_length) {
  OrderedJson data = OrderedJson::object();
  // This is the size of this one chunk, not a running total.
  data["chunkLength"] = chunk_length;
  OrderedJson event = OrderedJson::object();
  event["event"] = "Progress";
  event["data"] = std::move(data);
  return event;
}

OrderedJson download_finished_event() {
  OrderedJson event = OrderedJson::object();
  event["event"] = "Finished";
  return event;
}

}  // namespace lomis
