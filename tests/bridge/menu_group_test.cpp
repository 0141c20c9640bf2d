// The menu group through the real call path: menus as resources, their records, the kinds
// each command serves, and menus shown by the (headless) desktop reaching their handlers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bridge/channel_protocol.h"
#include "group_call_fixture.h"

namespace lomis {
namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;

class MenuGroupTest : public test_support::GroupCallTest {
 protected:
  // Prefixes the command with the "plugin:menu|" group name, sends it from the given web view
  // ("main" unless told otherwise) and hands the call's answer to value_of.
  OrderedJson menu(const std::string& command, OrderedJson args, const std::string& webview = "main") {
    return value_of(call("plugin:menu|" + command, std::move(args), webview));
  }
  // Same call shape as menu(), but always from the default web view, with the answer passed to
  // error_of so a test can compare the refusal text.
  std::string menu_error(const std::string& command, OrderedJson args) {
    return error_of(call("plugin:menu|" + command, std::move(args)));
  }
  // [rid, id] of a new object.
  OrderedJson make(const std::string& kind, OrderedJson options, std::optional<uint32_t> handler = std::nullopt) {
    OrderedJson args{{"kind", kind}, {"options", std::move(options)}};
    // A handler travels as the channel string a page would send, so handler 7 becomes
    // "__CHANNEL__:7"; without a handler the key is left out of the arguments entirely.
    if (handler) args["handler"] = "__CHANNEL__:" + std::to_string(*handler);
    return menu("new", std::move(args));
  }
  // Whether the page of `webview` received `item` on channel `channel`.
  bool channel_received(uint32_t channel, uint64_t index, const std::string& item, const std::string& webview = "main") {
    // `index` is the item's position on that channel; every use below passes 0, the first item. A
    // match needs the exact script text, so a difference in JSON quoting of `item` fails the
    // check.
    std::string expected = channel_json_item_script(channel, index, item);
    // Scripts run on the loop, as in a web view.
    return platform_.wait_until(
        [&] {
          // Polled for up to two seconds; it succeeds once any script evaluated in that web view
          // so far equals the expected one.
          auto scripts = platform_.evaluated_scripts(webview);
          return std::find(scripts.begin(), scripts.end(), expected) != scripts.end();
        },
        std::chrono::seconds(2));
  }
};

// A record with an id echoes that id back; one without still gets a non-empty id and a resource id
// of its own. The rid then works as a handle for reading the text back.
TEST_F(MenuGroupTest, NewAnswersTheResourceIdAndTheItemId) {
  OrderedJson named = make("MenuItem", {{"id", "open"}, {"text", "Open"}});
  ASSERT_TRUE(named.is_array() && named.size() == 2) << named;
  EXPECT_TRUE(named[0].is_number_unsigned());
  EXPECT_EQ(named[1], "open");
  OrderedJson unnamed = make("MenuItem", {{"text", "Open"}});
  EXPECT_NE(unnamed[0], named[0]);
  EXPECT_TRUE(unnamed[1].is_string() && !unnamed[1].get<std::string>().empty()) << unnamed;
  EXPECT_EQ(menu("text", {{"rid", named[0]}, {"kind", "MenuItem"}}), "Open");
}

// The kind of each child is chosen from its fields: "checked" makes a Check, "icon" an Icon,
// "item" a Predefined (as a bare name or as an object such as {"About": null}), "items" a Submenu,
// and otherwise a plain MenuItem. Each child comes back as [rid, id, kind].
TEST_F(MenuGroupTest, ItemRecordsAreToldApartByTheirShape) {
  OrderedJson root = make("Menu", {{"items", OrderedJson::array({
                                                 {{"id", "plain"}, {"text", "Plain"}},
                                                 {{"id", "check"}, {"text", "Check"}, {"checked", true}},
                                                 {{"id", "icon"}, {"text", "Icon"}, {"icon", "NSAddTemplate"}},
                                                 {{"item", "Separator"}},
                                                 {{"item", {{"About", nullptr}}}},
                                                 {{"id", "sub"}, {"text", "More"}, {"items", OrderedJson::array()}},
                                             })}});
  OrderedJson items = menu("items", {{"rid", root[0]}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 6u) << items;
  // Aligned index by index with the six records given to the root menu above.
  const char* kinds[] = {"MenuItem", "Check", "Icon", "Predefined", "Predefined", "Submenu"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i][2], kinds[i]) << i;
    EXPECT_TRUE(items[i][0].is_number_unsigned());
  }
  EXPECT_EQ(items[1][1], "check");
  EXPECT_EQ(menu("is_checked", {{"rid", items[1][0]}}), true);
  // Predefined items show their customary text unless the page gives one.
  EXPECT_EQ(menu("text", {{"rid", items[4][0]}, {"kind", "Predefined"}}), "About LOMIS");
  // The references stay the same when asked again.
  EXPECT_EQ(menu("items", {{"rid", root[0]}, {"kind", "Menu"}}), items);
}

// Items may be passed either as an existing reference [rid, kind] or as a new record. Trace: the
// two appends give [b, d], the prepend gives [a, b, d], and insert at position 2 gives [a, b, c,
// d].
TEST_F(MenuGroupTest, AppendPrependInsertRemoveAndGetKeepTheOrder) {
  OrderedJson root = make("Menu", OrderedJson::object());
  OrderedJson existing = make("MenuItem", {{"id", "b"}, {"text", "B"}});
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& item : menu("items", {{"rid", root[0]}, {"kind", "Menu"}})) out.push_back(item[1]);
    return out;
  };
  menu("append", {{"rid", root[0]}, {"kind", "Menu"}, {"items", {OrderedJson::array({existing[0], "MenuItem"})}}});
  menu("append", {{"rid", root[0]}, {"kind", "Menu"}, {"items", {{{"id", "d"}, {"text", "D"}}}}});
  menu("prepend", {{"rid", root[0]}, {"kind", "Menu"}, {"items", {{{"id", "a"}, {"text", "A"}}}}});
  menu("insert", {{"rid", root[0]}, {"kind", "Menu"}, {"position", 2}, {"items", {{{"id", "c"}, {"text", "C"}}}}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d"}));

  // get searches by id and answers the same rid that `existing` was created with, so both handles
  // name one object; an unknown id answers null instead of an error.
  OrderedJson found = menu("get", {{"rid", root[0]}, {"kind", "Menu"}, {"id", "b"}});
  EXPECT_EQ(found, OrderedJson::array({existing[0], "b", "MenuItem"}));
  EXPECT_EQ(menu("get", {{"rid", root[0]}, {"kind", "Menu"}, {"id", "zzz"}}), nullptr);

  // remove takes a reference, while remove_at takes an index and answers the removed item's
  // reference. That reference still resolves afterwards (its text is "A"). An index past the end
  // (5 of 3) answers null and leaves the list unchanged.
  menu("remove", {{"rid", root[0]}, {"kind", "Menu"}, {"item", OrderedJson::array({existing[0], "MenuItem"})}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "d"}));
  OrderedJson removed = menu("remove_at", {{"rid", root[0]}, {"kind", "Menu"}, {"position", 0}});
  EXPECT_EQ(removed[1], "a");
  EXPECT_EQ(removed[2], "MenuItem");
  EXPECT_EQ(menu("text", {{"rid", removed[0]}, {"kind", "MenuItem"}}), "A");
  EXPECT_EQ(menu("remove_at", {{"rid", root[0]}, {"kind", "Menu"}, {"position", 5}}), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", "d"}));
}

// A Check carries checked state, text and enabled state, and it accepts an accelerator;
// set_accelerator answers null on success.
TEST_F(MenuGroupTest, PropertiesChangeOnlyOnKindsThatHaveThem) {
  OrderedJson check = make("Check", {{"text", "Wrap"}, {"checked", false}});
  menu("set_checked", {{"rid", check[0]}, {"checked", true}});
  EXPECT_EQ(menu("is_checked", {{"rid", check[0]}}), true);
  menu("set_text", {{"rid", check[0]}, {"kind", "Check"}, {"text", "Wrap lines"}});
  EXPECT_EQ(menu("text", {{"rid", check[0]}, {"kind", "Check"}}), "Wrap lines");
  menu("set_enabled", {{"rid", check[0]}, {"kind", "Check"}, {"enabled", false}});
  EXPECT_EQ(menu("is_enabled", {{"rid", check[0]}, {"kind", "Check"}}), false);
  EXPECT_EQ(menu("set_accelerator", {{"rid", check[0]}, {"kind", "Check"}, {"accelerator", "CmdOrCtrl+L"}}), nullptr);

  OrderedJson root = make("Menu", OrderedJson::object());
  OrderedJson item = make("MenuItem", {{"text", "Plain"}});
  OrderedJson separator = make("Predefined", {{"item", "Separator"}});
  struct Case {
    const char* command;
    OrderedJson args;
  };
  // Each case asks a kind for something it lacks: a plain item has no children, popup or checked
  // state; a menu has no text or accelerator; a separator cannot be disabled; and a plain item or
  // menu is refused for the two app-wide menu roles. All of them share one error text.
  const Case unexpected[] = {
      {"append", {{"rid", item[0]}, {"kind", "MenuItem"}, {"items", OrderedJson::array()}}},
      {"items", {{"rid", item[0]}, {"kind", "MenuItem"}}},
      {"popup", {{"rid", item[0]}, {"kind", "MenuItem"}}},
      {"text", {{"rid", root[0]}, {"kind", "Menu"}}},
      {"set_enabled", {{"rid", separator[0]}, {"kind", "Predefined"}, {"enabled", false}}},
      {"set_accelerator", {{"rid", root[0]}, {"kind", "Menu"}, {"accelerator", nullptr}}},
      {"is_checked", {{"rid", item[0]}}},
      {"set_as_app_menu", {{"rid", item[0]}}},
      {"set_as_windows_menu_for_nsapp", {{"rid", root[0]}}},
  };
  // The command name is streamed into the failure message so a broken case can be identified.
  for (const Case& c : unexpected) EXPECT_EQ(menu_error(c.command, c.args), "unexpected menu item kind") << c.command;
}

TEST_F(MenuGroupTest, BadIdsAndBadRecordsAreRefusedWithTheirTexts) {
  OrderedJson item = make("MenuItem", {{"text", "Plain"}});
  // The numeric rid is rendered as JSON text so the expected message holds exactly the number the
  // bridge will print.
  std::string rid = to_json_text(item[0]);
  struct Case {
    const char* command;
    OrderedJson args;
    std::string error;
  };
  const Case cases[] = {
      {"text", {{"rid", 999}, {"kind", "MenuItem"}}, "resource id 999 is invalid"},
      // The id names an item, not a check item.
      {"text", {{"rid", item[0]}, {"kind", "Check"}}, "resource id " + rid + " is invalid"},
      {"new", {{"kind", "Gadget"}},
       "invalid args `kind` for command `new`: unknown variant `Gadget`, expected one of `Menu`, `MenuItem`, "
       "`Predefined`, `Submenu`, `Check`, `Icon`"},
      {"new", {{"kind", "MenuItem"}, {"options", OrderedJson::object()}},
       "invalid args `options` for command `new`: missing field `text`"},
      {"new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}},
       "invalid args `options` for command `new`: unknown predefined menu item `Teleport`"},
      {"new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}, {"handler", "nope"}},
       "invalid args `handler` for command `new`: invalid channel string"},
  };
  // Both the command and its arguments are printed on failure, because several cases share the
  // command "new".
  for (const Case& c : cases) EXPECT_EQ(menu_error(c.command, c.args), c.error) << c.command << " " << c.args;
}

// The submenu is first placed inside the root; appending it into itself is then refused with the
// `items` argument named in the error.
TEST_F(MenuGroupTest, AMenuCannotBeAppendedIntoItself) {
  OrderedJson root = make("Menu", OrderedJson::object());
  OrderedJson sub = make("Submenu", {{"text", "More"}});
  menu("append", {{"rid", root[0]}, {"kind", "Menu"}, {"items", {OrderedJson::array({sub[0], "Submenu"})}}});
  EXPECT_EQ(menu_error("append", {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {OrderedJson::array({sub[0], "Submenu"})}}}),
            "invalid args `items` for command `append`: a menu cannot contain itself");
}

// Popups are recorded by the headless platform instead of being shown, so the test can inspect the
// entries and pick one. Choosing "Copy Link" sends its id as a JSON string, "\"copy-link\"", on
// channel 41.
TEST_F(MenuGroupTest, AContextMenuShowsTheItemsAndAClickReachesTheHandler) {
  OrderedJson root = make("Menu", {{"items", OrderedJson::array({
                                                 {{"id", "copy-link"}, {"text", "Copy Link"}, {"handler", "__CHANNEL__:41"}},
                                                 {{"item", "Separator"}},
                                                 {{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}, {"handler", "__CHANNEL__:42"}},
                                             })}});
  // A Logical point is used unscaled, so (10, 20) reaches the platform as (10, 20); the popup goes
  // to the calling web view's window "main".
  EXPECT_EQ(menu("popup", {{"rid", root[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 10}, {"y", 20}}}}}}), nullptr);
  ASSERT_TRUE(platform_.open_popup());
  const auto& shown = *platform_.open_popup();
  EXPECT_EQ(shown.window_label, "main");
  EXPECT_EQ(shown.at, (platform::Position{10, 20}));
  ASSERT_EQ(shown.entries.size(), 3u);
  EXPECT_EQ(shown.entries[0].text, "Copy Link");
  EXPECT_EQ(shown.entries[1].kind, MenuEntryKind::separator);
  EXPECT_TRUE(shown.entries[2].checkable);

  ASSERT_TRUE(platform_.choose_popup_item(shown.entries[0].id));
  EXPECT_TRUE(channel_received(41, 0, "\"copy-link\""));

  // A check item flips when chosen, and its handler hears it.
  menu("popup", {{"rid", root[0]}, {"kind", "Menu"}});
  ASSERT_TRUE(platform_.open_popup());
  // With no "at" argument, the popup carries no position at all rather than a default point.
  EXPECT_FALSE(platform_.open_popup()->at);
  ASSERT_TRUE(platform_.choose_popup_item(platform_.open_popup()->entries[2].id));
  EXPECT_TRUE(channel_received(42, 0, "\"wrap\""));
  OrderedJson wrap = menu("get", {{"rid", root[0]}, {"kind", "Menu"}, {"id", "wrap"}});
  EXPECT_EQ(menu("is_checked", {{"rid", wrap[0]}}), true);
}

TEST_F(MenuGroupTest, APhysicalPointIsTurnedIntoLogicalPixels) {
  // A scale factor of 2 means a Physical point is divided by 2: (100, 50) becomes (50, 25) logical
  // pixels.
  platform_.mutable_window("main")->geometry.scale_factor = 2;
  OrderedJson root = make("Menu", {{"items", {{{"text", "One"}}}}});
  menu("popup", {{"rid", root[0]}, {"kind", "Menu"}, {"at", {{"Physical", {{"x", 100}, {"y", 50}}}}}});
  ASSERT_TRUE(platform_.open_popup());
  EXPECT_EQ(platform_.open_popup()->at, (platform::Position{50, 25}));
  // A window label that matches no open window is refused before any popup is recorded.
  EXPECT_EQ(menu_error("popup", {{"rid", root[0]}, {"kind", "Menu"}, {"window", "nowhere"}}), "window not found");
}

// The native id is captured before the rename; choosing it afterwards still reaches channel 7, so
// renaming keeps the native identity of the item.
TEST_F(MenuGroupTest, TheAppMenuIsReplacedAndShowsLaterChanges) {
  OrderedJson first = make("Menu", {{"items", {{{"text", "File"}, {"items", {{{"id", "save"}, {"text", "Save"}, {"handler", "__CHANNEL__:7"}}}}}}}});
  EXPECT_EQ(menu("set_as_app_menu", {{"rid", first[0]}}), nullptr);
  ASSERT_TRUE(platform_.installed_menu());
  ASSERT_EQ(platform_.installed_menu()->size(), 1u);
  const MenuEntry& file = platform_.installed_menu()->front();
  EXPECT_EQ(file.text, "File");
  ASSERT_EQ(file.children.size(), 1u);
  std::string save_native_id = file.children[0].id;

  OrderedJson save = menu("get", {{"rid", first[0]}, {"kind", "Menu"}, {"id", "save"}});
  // Changing an item of the installed menu changes what the platform shows without set_as_app_menu
  // being called again.
  menu("set_text", {{"rid", save[0]}, {"kind", "MenuItem"}, {"text", "Save All"}});
  EXPECT_EQ(platform_.installed_menu()->front().children[0].text, "Save All");

  ASSERT_TRUE(platform_.choose_menu_item(save_native_id));
  EXPECT_TRUE(channel_received(7, 0, "\"save\""));

  OrderedJson second = menu("create_default", OrderedJson::object());
  // Replacing the app menu answers the previous one as [rid, id], here the first menu; the very
  // first install answered null.
  EXPECT_EQ(menu("set_as_app_menu", {{"rid", second[0]}}), OrderedJson::array({first[0], first[1]}));
  std::vector<std::string> titles;
  for (const MenuEntry& entry : *platform_.installed_menu()) titles.push_back(entry.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"LOMIS", "File", "Edit", "View", "Window"}));
}

TEST_F(MenuGroupTest, AWindowMenuBelongsToItsWindow) {
  // A second window is opened so the test can show that the menu goes only to the named one and
  // "main" gets none.
  open_window("other");
  OrderedJson bar = make("Menu", {{"items", {{{"text", "Tools"}, {"items", {{{"id", "t"}, {"text", "Tool"}}}}}}}});
  EXPECT_EQ(menu("set_as_window_menu", {{"rid", bar[0]}, {"window", "other"}}), nullptr);
  ASSERT_TRUE(platform_.window_menu("other"));
  EXPECT_FALSE(platform_.window_menu("main"));
  EXPECT_EQ(platform_.window_menu("other")->front().text, "Tools");
  // Setting the same menu again answers its own reference as the menu it replaced.
  EXPECT_EQ(menu("set_as_window_menu", {{"rid", bar[0]}, {"window", "other"}}), OrderedJson::array({bar[0], bar[1]}));
  EXPECT_EQ(menu_error("set_as_window_menu", {{"rid", bar[0]}, {"window", "missing"}}), "window not found");
}

TEST_F(MenuGroupTest, ABadShortcutLeavesTheShownMenuAsItWas) {
  // The platform's install failure is cleared first so that building and installing the menu
  // succeeds.
  platform_.install_menu_error.reset();
  OrderedJson bar = make("Menu", {{"items", {{{"text", "Tools"}, {"items", {{{"id", "t"}, {"text", "Tool"}}}}}}}});
  menu("set_as_app_menu", {{"rid", bar[0]}});
  OrderedJson tool = menu("get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "t"}});
  // From here every menu install fails with this text; the bridge returns that text as the error
  // of set_accelerator.
  platform_.install_menu_error = "unknown key `Bogus`";
  EXPECT_EQ(menu_error("set_accelerator", {{"rid", tool[0]}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+Bogus"}}),
            "unknown key `Bogus`");
  platform_.install_menu_error.reset();
  menu("set_text", {{"rid", tool[0]}, {"kind", "MenuItem"}, {"text", "Tool 2"}});
  // Once the failure is cleared, the next install happens through set_text. Its accelerator is
  // empty, so the rejected shortcut was not kept on the item.
  EXPECT_EQ(platform_.installed_menu()->front().children[0].accelerator, "");
}

}  // namespace
}  // namespace lomis
