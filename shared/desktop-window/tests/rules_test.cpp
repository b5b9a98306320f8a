// The window-free rules of the desktop window: placement, addresses, zoom, dropped paths and the
// file dialogs' names and patterns.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_rules.h"
#include "dropped_files.h"
#include "page_rules.h"
#include "placement.h"
#include "system_text.h"
#include "test-support/case_name.h"
#include "zoom.h"

namespace kestrel {
namespace {

// ---- placement --------------------------------------------------------------------------------

struct PlacementCase {
    // Shown when a comparison fails, so it should say what is special about the row.
    const char* what;
    int width, height;
    // Both rectangles list x, y, width and height. The origin belongs to the work area, so it can
    // be non-zero or negative on a further monitor.
    Rect work;
    Rect expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Each axis is settled on its own: the size is first cut to the work area, then half of what is
// left over is added to the work area's origin. For 970 in a width of 1920 that is (1920 - 970) /
// 2 = 475.
TEST_P(Placement, CentresInTheWorkAreaAndNeverExceedsIt) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(place_window(c.width, c.height, c.work), c.expected) << c.what;
}

// The odd remainders pin the rounding: 1001 - 970 = 31 gives x = 15, and 701 - 650 = 51 gives y =
// 25. In the narrow case the width becomes 800 and x stays at the origin, 100, while y is still
// (1000 - 650) / 2 = 175. The negative origin shows that the offset is added to it, not to zero.
INSTANTIATE_TEST_SUITE_P(
    Rules, Placement,
    ::testing::Values(PlacementCase{"large work area", 970, 650, {0, 0, 1920, 1040}, {475, 195, 970, 650}},
                      PlacementCase{"second monitor, offset and below a panel",
                                    970,
                                    650,
                                    {1920, 32, 2560, 1408},
                                    {1920 + 795, 32 + 379, 970, 650}},
                      PlacementCase{"odd remainder rounds down", 970, 650, {0, 0, 1001, 701}, {15, 25, 970, 650}},
                      PlacementCase{"narrow work area: full width, still centred vertically",
                                    970,
                                    650,
                                    {100, 0, 800, 1000},
                                    {100, 175, 800, 650}},
                      PlacementCase{"low work area: full height, still centred horizontally",
                                    970,
                                    650,
                                    {0, 50, 1920, 600},
                                    {475, 50, 970, 600}},
                      PlacementCase{"exactly the work area", 970, 650, {10, 20, 970, 650}, {10, 20, 970, 650}},
                      PlacementCase{
                          "negative monitor origin", 970, 650, {-1920, 0, 1920, 1080}, {-1920 + 475, 215, 970, 650}}),
    testing::NameFromWhat{});

// Logical sizes count at 96 dpi, so the result is logical * dpi / 96 with halves rounded up: 970
// at 120 gives 1212.5 and so 1213. A dpi below 96, zero included, leaves the size as it is.
TEST(DpiScaling, RoundsToTheNearestPixelAndNeverShrinks) {
    struct Case {
        int logical, dpi, expected;
    };
    // Each row names Case because a range-for over a braced list has to deduce the element type;
    // bare braces would not compile here.
    for (const Case& c :
         {Case{970, 96, 970}, Case{650, 96, 650}, Case{970, 144, 1455}, Case{650, 144, 975}, Case{970, 120, 1213},
          Case{550, 120, 688}, Case{350, 120, 438}, Case{970, 72, 970}, Case{970, 0, 970}, Case{1, 144, 2}}) {
        EXPECT_EQ(scaled_for_dpi(c.logical, c.dpi), c.expected) << c.logical << " at " << c.dpi;
    }
}

// ---- start-up without a display ---------------------------------------------------------------

TEST(DisplayFailure, NamesTheDisplaysThatWereActuallyTried) {
    // The three inputs are the list of allowed backends, the Wayland display name and the X
    // display name; an empty string means that the value is not set.
    struct Case {
        const char* backend;
        const char* wayland;
        const char* x;
        const char* text;
    };
    // With no backend list, Wayland is named before X. An unset Wayland name shows as wayland-0,
    // but an unset X name is left out. A backend list decides both which names appear and their
    // order, with * standing for the backends not yet listed. When no name remains, the colon goes
    // too.
    for (const Case& c : {
             Case{"", "wayland-1", ":5", "cannot open display: wayland-1, :5"},
             Case{"", "", ":5", "cannot open display: wayland-0, :5"},
             Case{"", "", "", "cannot open display: wayland-0"},
             // Forced to X11 on a Wayland desktop: the Wayland socket was never tried.
             Case{"x11", "wayland-1", ":5", "cannot open display: :5"},
             Case{"x11", "wayland-1", "", "cannot open display"},
             Case{"wayland", "wayland-1", ":5", "cannot open display: wayland-1"},
             Case{"x11,wayland", "w", ":5", "cannot open display: :5, w"},
             Case{"x11,*", "w", ":5", "cannot open display: :5, w"},
             Case{"broadway", "w", ":5", "cannot open display"},
         }) {
        EXPECT_EQ(display_failure_text(c.backend, c.wayland, c.x), c.text)
            << c.backend << " " << c.wayland << " " << c.x;
    }
}

// ---- page address -----------------------------------------------------------------------------

TEST(PageAddress, SenderMustBeThePageItselfFragmentAside) {
    // A fragment is allowed even when empty, because moving within the page does not change the
    // document.
    EXPECT_TRUE(is_page_address("about:blank"));
    EXPECT_TRUE(is_page_address("about:blank#section"));
    EXPECT_TRUE(is_page_address("about:blank#"));
    // The comparison is exact and sensitive to case. The prefix about:blank is not enough: after
    // it only the end of the address or a # may follow, so about:blankx and about:blank?x both
    // fail.
    for (const char* other : {"", "about:blankx", "about:srcdoc", "ABOUT:BLANK", "https://example.com/",
                              "file:///tmp/x.html", "data:text/html,<p>", "about:blank?x"}) {
        EXPECT_FALSE(is_page_address(other)) << other;
    }
}

// The second argument says whether this is the first navigation. Only then does a data address
// pass, since a page given as a string may be loaded under either form.
TEST(NavigationGuard, FirstNavigationMayBeTheStringPageInEitherForm) {
    EXPECT_TRUE(allows_navigation("about:blank", true));
    EXPECT_TRUE(allows_navigation("data:text/html;charset=utf-8,%3Cp%3E", true));
    EXPECT_FALSE(allows_navigation("https://example.com/", true));
}

TEST(NavigationGuard, LaterOnlyThePageAndItsFragments) {
    EXPECT_TRUE(allows_navigation("about:blank", false));
    EXPECT_TRUE(allows_navigation("about:blank#top", false));
    // The data form that the first navigation may use is refused here, so a document cannot be
    // swapped in once the page is up.
    for (const char* away : {"data:text/html,<p>", "file:///home/user/Labels.jsn", "https://example.com/#x",
                             "about:blank/x", "javascript:alert(1)"}) {
        EXPECT_FALSE(allows_navigation(away, false)) << away;
    }
}

// ---- zoom -------------------------------------------------------------------------------------

TEST(Zoom, StepsAlongTheLadderAndStopsAtItsEnds) {
    // A step goes to the nearest ladder level strictly beyond the current one, so a level that is
    // not on the ladder is handled too: 1.2 goes in to 1.25 and out to 1.1. At 5.0 and 0.25 there
    // is no further level and the value stays.
    EXPECT_DOUBLE_EQ(next_zoom_level(1.0, ZoomStep::In), 1.1);
    EXPECT_DOUBLE_EQ(next_zoom_level(1.0, ZoomStep::Out), 0.9);
    EXPECT_DOUBLE_EQ(next_zoom_level(1.1, ZoomStep::Out), 1.0);
    EXPECT_DOUBLE_EQ(next_zoom_level(5.0, ZoomStep::In), 5.0);
    EXPECT_DOUBLE_EQ(next_zoom_level(0.25, ZoomStep::Out), 0.25);
    EXPECT_DOUBLE_EQ(next_zoom_level(1.2, ZoomStep::In), 1.25);  // between two steps
    EXPECT_DOUBLE_EQ(next_zoom_level(1.2, ZoomStep::Out), 1.1);
    EXPECT_DOUBLE_EQ(next_zoom_level(3.7, ZoomStep::Reset), 1.0);
}

// ---- dropped paths ----------------------------------------------------------------------------

struct MergeCase {
    const char* what;
    const char* message;
    // Paths as plain text; quotes and backslashes in them must come out escaped in the resulting
    // JSON.
    std::vector<std::string> paths;
    const char* expected;
};

class DroppedPathsMerge : public ::testing::TestWithParam<MergeCase> {};

// Member order is part of the result, which is compared as text. An existing droppedPaths keeps
// its position and only its value changes; otherwise the member goes last.
TEST_P(DroppedPathsMerge, ReplacesInPlaceOrAppendsLast) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(add_dropped_paths(c.message, c.paths), c.expected);
}

// An object is written anew even when there are no paths, which removes its spaces and adds an
// empty list. Text that is not a JSON object, broken text included, comes back unchanged;
// message_with_dropped_files differs here, as it drops malformed text.
INSTANTIATE_TEST_SUITE_P(
    Rules, DroppedPathsMerge,
    ::testing::Values(MergeCase{"appended after the other members",
                                R"({"op":"open","ext":"jsn"})",
                                {"/a/Labels.jsn", "/b/c d.xlsx"},
                                R"({"op":"open","ext":"jsn","droppedPaths":["/a/Labels.jsn","/b/c d.xlsx"]})"},
                      MergeCase{"page written member replaced in place",
                                R"({"op":"open","droppedPaths":"page-written","ext":"jsn"})",
                                {"/a"},
                                R"({"op":"open","droppedPaths":["/a"],"ext":"jsn"})"},
                      MergeCase{"rewritten compactly with no paths",
                                R"({ "z" : 1, "a" : [ 1.5, null ], "s" : "ü\"" })",
                                {},
                                R"({"z":1,"a":[1.5,null],"s":"ü\"","droppedPaths":[]})"},
                      MergeCase{"bare text passes unchanged", R"("bare text")", {"/a"}, R"("bare text")"},
                      MergeCase{"array passes unchanged", R"([{"op":"open"}])", {"/a"}, R"([{"op":"open"}])"},
                      MergeCase{"broken message passes unchanged", R"({"op": broken)", {"/a"}, R"({"op": broken)"},
                      MergeCase{"path with quotes backslashes and accents",
                                R"({"op":"open"})",
                                {"/tmp/q\"uote\\back#hash é"},
                                R"({"op":"open","droppedPaths":["/tmp/q\"uote\\back#hash é"]})"}),
    testing::NameFromWhat{});

// An envelope is a two-element array: the message as a JSON string, then the additional objects or
// null. A file is given as a token [drop number, index], looked up in the held files only if the
// drop number matches.
TEST(DroppedPathsEnvelope, TokensOfTheCurrentDropBecomePathsInObjectOrder) {
    const DroppedFiles held{7, {"/d/first.jsn", "/d/second.jsn"}};
    // With drop 7 held, [7,1] then [7,0] gives the second path before the first: the order of the
    // tokens counts, not that of the held list.
    EXPECT_EQ(message_from_envelope(R"(["{\"op\":\"open\"}",[[7,1],[7,0]]])", held),
              R"({"op":"open","droppedPaths":["/d/second.jsn","/d/first.jsn"]})");
}

// One unusable entry does not spoil the rest: it is left out, and the valid [7,0] at the end still
// yields its path. A token needs exactly two elements, so [7,0,1] is skipped although it starts
// like a valid one.
TEST(DroppedPathsEnvelope, ObjectsThatAreNotHostFilesAreSkipped) {
    const DroppedFiles held{7, {"/d/first.jsn"}};
    // Page-made objects, an old drop, an index past the end, a path the page wrote itself.
    EXPECT_EQ(message_from_envelope(
                  R"(["{\"op\":\"open\"}",[null,[6,0],[7,5],"/etc/passwd",[7,-1],[7,0,1],{"path":"/x"},[7,0]]])", held),
              R"({"op":"open","droppedPaths":["/d/first.jsn"]})");
    // A list that had objects but no usable ones still produces an empty droppedPaths, unlike an
    // empty list of objects, which adds no member.
    EXPECT_EQ(message_from_envelope(R"(["{\"op\":\"open\"}",[null]])", held), R"({"op":"open","droppedPaths":[]})");
}

TEST(DroppedPathsEnvelope, WithoutAdditionalObjectsTheTextPassesUnchanged) {
    const DroppedFiles held{7, {"/d/first.jsn"}};
    // The spaces survive, which shows that a message without droppedPaths is passed on as its own
    // text and not written anew.
    EXPECT_EQ(message_from_envelope(R"(["{ \"op\" : \"open\" }",null])", held), R"({ "op" : "open" })");
    EXPECT_EQ(message_from_envelope(R"(["{\"op\":\"open\"}",[]])", held), R"({"op":"open"})");
    // The number 42 cannot hold a member, so even a valid token changes nothing.
    EXPECT_EQ(message_from_envelope(R"(["42",[[7,0]]])", held), "42");
}

TEST(DroppedPathsEnvelope, APathThePageWroteItselfIsAlwaysRemoved) {
    const DroppedFiles held{7, {"/d/first.jsn"}};
    struct Case {
        const char* envelope;
        const char* expected;
    };
    for (const Case& c : {
             Case{R"(["{\"op\":\"open\",\"droppedPaths\":[\"/etc/passwd\"],\"ext\":\"jsn\"}",null])",
                  R"({"op":"open","ext":"jsn"})"},
             Case{R"(["{\"op\":\"open\",\"droppedPaths\":[\"/etc/passwd\"]}",[]])", R"({"op":"open"})"},
             // The same name written with an escape is the same member.
             Case{R"(["{\"op\":\"open\",\"dropped\\u0050aths\":[\"/etc/passwd\"]}",null])", R"({"op":"open"})"},
             // With objects, the page's list is replaced by the paths the tokens stand for.
             Case{R"(["{\"droppedPaths\":[\"/etc/passwd\"],\"op\":\"open\"}",[null]])",
                  R"({"droppedPaths":[],"op":"open"})"},
             Case{R"(["{\"droppedPaths\":[\"/etc/passwd\"],\"op\":\"open\"}",[[7,0]]])",
                  R"({"droppedPaths":["/d/first.jsn"],"op":"open"})"},
             // Nested deeper, the member is not the host's and passes as any other data.
             Case{R"(["{\"op\":\"open\",\"x\":{\"droppedPaths\":[\"/a\"]}}",null])",
                  R"({"op":"open","x":{"droppedPaths":["/a"]}})"},
         }) {
        EXPECT_EQ(message_from_envelope(c.envelope, held), c.expected) << c.envelope;
    }
}

// The envelope as the bridge writes it, around a message nested `depth` levels deep.
std::string nested_envelope(std::size_t depth, const char* objects) {
    // The quotes carry backslashes because the message travels as a string inside the envelope.
    // The object itself is level one and the arrays add depth - 1 more, so a depth of 3 gives x
    // the value [[]]. The depth must be at least 2, or x has no value.
    std::string message = R"({\"op\":\"open\",\"x\":)";
    for (std::size_t level = 1; level < depth; ++level) message += '[';
    for (std::size_t level = 1; level < depth; ++level) message += ']';
    return "[\"" + message + "}\"," + objects + "]";
}

TEST(DroppedPathsEnvelope, MessagesDeeperThanTheReaderLimitAreDroppedUnwalked) {
    const DroppedFiles held{7, {"/d/first.jsn"}};
    // The depth limit must hold on each route: no objects, an empty list, and a token that leads
    // to a rewrite.
    for (const char* objects : {"null", "[]", "[[7,0]]"}) {
        // 127 levels are the deepest that pass and 128 the first to be dropped.
        EXPECT_TRUE(message_from_envelope(nested_envelope(127, objects), held).has_value()) << objects;
        EXPECT_FALSE(message_from_envelope(nested_envelope(128, objects), held).has_value()) << objects;
        // Deep enough to overflow the stack of anything that walks it recursively.
        EXPECT_FALSE(message_from_envelope(nested_envelope(100000, objects), held).has_value()) << objects;
    }
    // Here the message is shallow and the envelope's own second element is deep. Brackets inside
    // the message string do not count towards the envelope's depth, so the two need separate
    // checks.
    std::string deep_objects(100000, '[');
    deep_objects += std::string(100000, ']');
    EXPECT_FALSE(message_from_envelope(R"(["{\"op\":\"open\"}",)" + deep_objects + "]", held).has_value());
}

// Messages whose additional objects the web view itself hands over (WebView2's files).
TEST(DroppedFilesMessage, FilesBecomeDroppedPathsAndThePagesOwnAreRemoved) {
    using Paths = std::optional<std::vector<std::string>>;
    struct Case {
        const char* what;
        const char* message;
        // No value means that the message came without objects; an empty list means that it had
        // objects but no files among them. The first removes droppedPaths, the second sets it to
        // [].
        Paths dropped;
        // No value means that the message is dropped.
        std::optional<std::string> expected;
    };
    for (const Case& c : {
             Case{"two files in drop order", R"({"op":"open","ext":"jsn"})", Paths{{R"(C:\d\b.jsn)", R"(C:\d\a.jsn)"}},
                  std::string(R"({"op":"open","ext":"jsn","droppedPaths":["C:\\d\\b.jsn","C:\\d\\a.jsn"]})")},
             Case{"objects without files give an empty list", R"({"op":"open"})", Paths{std::vector<std::string>{}},
                  std::string(R"({"op":"open","droppedPaths":[]})")},
             Case{"replaced in place", R"({"droppedPaths":["C:\\Windows\\win.ini"],"op":"open"})", Paths{{"C:\\x.jsn"}},
                  std::string(R"({"droppedPaths":["C:\\x.jsn"],"op":"open"})")},
             Case{"no objects: the page's own list goes", R"({"op":"open","droppedPaths":["C:\\Windows\\win.ini"]})",
                  std::nullopt, std::string(R"({"op":"open"})")},
             Case{"no objects, no list: the text as it came", R"({ "op" : "open" })", std::nullopt,
                  std::string(R"({ "op" : "open" })")},
             Case{"not an object passes unchanged", R"("bare")", Paths{{"C:\\x.jsn"}}, std::string(R"("bare")")},
             Case{"malformed is dropped", R"({"op": broken)", Paths{{"C:\\x.jsn"}}, std::nullopt},
         }) {
        EXPECT_EQ(message_with_dropped_files(c.message, c.dropped), c.expected) << c.what;
    }
}

TEST(DroppedFilesMessage, MessagesDeeperThanTheReaderLimitAreDroppedUnwalked) {
    auto nested = [](std::size_t depth) {
        // Counts levels as nested_envelope does, but the message is not wrapped, so its quotes
        // need no escaping. A depth of 0 would wrap around in depth - 1, and 1 would leave x
        // without a value.
        return R"({"op":"open","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // Runs without objects and with one path, so that the limit is seen to apply before either is
    // handled.
    for (const auto& dropped :
         {std::optional<std::vector<std::string>>{}, std::optional<std::vector<std::string>>{{"C:\\a"}}}) {
        EXPECT_TRUE(message_with_dropped_files(nested(127), dropped).has_value());
        EXPECT_FALSE(message_with_dropped_files(nested(128), dropped).has_value());
        EXPECT_FALSE(message_with_dropped_files(nested(100000), dropped).has_value());
    }
}

TEST(DroppedPathsEnvelope, MalformedEnvelopesAreDropped) {
    const DroppedFiles held;
    // Besides text that is no JSON, these break the shape: an object at the top, one or three
    // elements, a message that is not a string, and a second element that is neither an array nor
    // null.
    for (const char* bad : {"", "not json", R"({"op":"open"})", R"(["{}"])", R"([1,null])", R"(["{}",null,3])",
                            R"(["{}",{"0":[0,0]}])", R"(["{}","x"])"}) {
        EXPECT_FALSE(message_from_envelope(bad, held).has_value()) << bad;
    }
}

TEST(DroppedPathsEnvelope, StandInNamesAreTheLastPathComponents) {
    // The name is whatever follows the last slash, with spaces, # and accents kept as they are; a
    // path without a slash is its own name.
    EXPECT_EQ(dropped_file_names({"/a/b/Labels.jsn", "/c d/é #1.xlsx", "plain"}),
              (std::vector<std::string>{"Labels.jsn", "é #1.xlsx", "plain"}));
}

// ---- file dialogs -----------------------------------------------------------------------------

TEST(DefaultExtension, FromTheFirstPatternOfTheFirstFilter) {
    struct Case {
        std::vector<FileFilter> filters;
        const char* expected;
    };
    // A typed array lets the rows use bare braces, which a braced list in the loop would not.
    const Case cases[] = {
        {{{"Excel (*.xlsx)", "*.xlsx"}}, "xlsx"},
        {{{"Excel (*.xlsx, *.xlsm)", "*.xlsx;*.xlsm"}}, "xlsx"},
        {{{"JSN (*.jsn)", "*.jsn"}, {"Excel (*.xlsx)", "*.xlsx"}}, "jsn"},
        {{{"Robot program (*.pro)", "*.pro"}}, "pro"},
        {{{"All", "*.*"}}, ""},
        {{{"All", "*"}}, ""},
        {{{"Odd", "x.jsn"}}, ""},
        {{{"Odd", "*.tar.gz"}}, "tar.gz"},
        {{}, ""},
    };
    // A pattern counts only if it starts with "*." and names an extension: *.* and * give none,
    // and neither does x.jsn. All that follows the first dot is kept, so *.tar.gz gives tar.gz.
    // Later patterns and filters are not consulted.
    for (const Case& c : cases) {
        EXPECT_EQ(default_extension(c.filters), c.expected)
            << (c.filters.empty() ? "(none)" : c.filters.front().patterns);
    }
}

TEST(DefaultExtension, AddedOnlyToANameWithoutAnExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Only the last path component is looked at, so the dot in /home/u.d does not count. A leading
    // dot marks a hidden name, not an extension, and a trailing dot is reused: "Labels." becomes
    // Labels.xlsx, without a second dot. An empty extension changes nothing.
    const Case cases[] = {
        {"/home/u/Labels", "xlsx", "/home/u/Labels.xlsx"},
        {"/home/u/Labels.jsn", "xlsx", "/home/u/Labels.jsn"},
        {"/home/u/Labels.", "xlsx", "/home/u/Labels.xlsx"},
        {"/home/u/.hidden", "jsn", "/home/u/.hidden.jsn"},
        {"/home/u.d/Labels", "jsn", "/home/u.d/Labels.jsn"},
        {"/home/u/Labels", "", "/home/u/Labels"},
        {"Labels", "pro", "Labels.pro"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_default_extension(c.path, c.extension), c.expected) << c.path;
    }
}

TEST(FilterPatterns, MatchEitherCaseAndSplitAtSemicolons) {
    // Each letter becomes a set of both its cases, so that Labels.XLSX matches too; digits have no
    // case and stay.
    EXPECT_EQ(case_insensitive_pattern("*.xlsx"), "*.[xX][lL][sS][xX]");
    EXPECT_EQ(case_insensitive_pattern("*.p7"), "*.[pP]7");
    // An existing set is copied as it is, since brackets inside brackets would change what it
    // matches.
    EXPECT_EQ(case_insensitive_pattern("*.[ab]"), "*.[ab]");
    EXPECT_EQ(split_patterns("*.xlsx;*.xlsm"), (std::vector<std::string>{"*.xlsx", "*.xlsm"}));
    // Parts are trimmed, and those left empty are dropped, so stray semicolons do not add empty
    // patterns.
    EXPECT_EQ(split_patterns(" *.jsn ; ;"), (std::vector<std::string>{"*.jsn"}));
    EXPECT_TRUE(split_patterns("").empty());
}

}  // namespace
}  // namespace kestrel
