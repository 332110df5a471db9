// The quick reference document: its lines, the order of blocks and events,
// summaries with their own line breaks, escaping and encoding. Writing it to a
// file is tests/unit/device/configFileStorageTest.cpp.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "model/quickReference.h"
#include "model/vocabulary.h"
#include "model/zoltConfig.h"

namespace {

// Checks the quick reference as text: a configuration is filled in memory, turned into a document,
// and compared whole, by fragments or by its structure. For the structure, Lines splits the
// document and Blocks reads the tags among those lines into a list whose order can be compared.
// Expected summaries come from actionSummary itself, so those tests fix where a summary stands,
// not its wording.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Splits at CR LF; every line must end that way.
std::vector<std::string> Lines(const std::string& doc) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The condition sets end, and start then skips both characters of the break. A lone line feed
    // does not split, so a two-line summary stays one element.
    for (size_t end; (end = doc.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(doc.substr(start, end - start));
    EXPECT_EQ(start, doc.size()) << "text after the last line end";
    return lines;
}

// The (remote, channel) of each block and the events inside it, in document order.
struct Block {
    std::string remote;
    // Counted from 1 as in the document, while actions.at counts channels from 0: at(3, 13)
    // belongs to channel 4.
    int channel;
    std::vector<int> events;
    bool operator==(const Block&) const = default;
};

std::vector<Block> Blocks(const std::string& doc) {
    std::vector<Block> blocks;
    const std::regex blockTag("<actions remote='(speed|joystick)' channel='([0-9]+)'>");
    const std::regex actionTag("<action event='([0-9]+)'>");
    for (const std::string& line : Lines(doc)) {
        std::smatch m;
        // regex_match must cover the whole line, so summaries and closing tags fall through both
        // branches. An event before the first block is skipped, since back() on an empty vector is
        // undefined.
        if (std::regex_match(line, m, blockTag))
            blocks.push_back({m[1], std::stoi(m[2]), {}});
        else if (std::regex_match(line, m, actionTag) && !blocks.empty())
            blocks.back().events.push_back(std::stoi(m[1]));
    }
    return blocks;
}

void SetFile(ZoltConfig& c, int index, int id, const std::string& name) {
    c.files[index].id = id;
    c.files[index].setName(name);
}

TEST(QuickReferenceTest, NoRemoteActionGivesThreeLines) {
    ZoltConfig config;
    // Startup actions belong to no remote block, so even eight of them leave the document empty.
    for (int k = 1; k <= 8; ++k) config.actions.startup(k).setMotorAction(1);
    EXPECT_EQ(QuickReferenceDocument(config),
              Declaration + "<qelQuickReference>\r\n</qelQuickReference>\r\n");
}

TEST(QuickReferenceTest, BeaconOfChannelFourAloneGivesOneJoystickBlock) {
    ZoltConfig config;
    Action& beacon = config.actions.at(3, 13);
    beacon.setMotorAction(2);
    config.actions.startup(3).setMotorAction(1);
    const std::string summary = ToNarrow(actionSummary(FileNames(config.files), beacon));
    ASSERT_EQ(summary.find('\n'), std::string::npos);
    EXPECT_EQ(QuickReferenceDocument(config), Declaration +
                                                  "<qelQuickReference>\r\n"
                                                  "<actions remote='joystick' channel='4'>\r\n"
                                                  "<action event='13'>\r\n" +
                                                  summary +
                                                  "\r\n"
                                                  "</action>\r\n"
                                                  "</actions>\r\n"
                                                  "</qelQuickReference>\r\n");
}

TEST(QuickReferenceTest, BlocksAndEventsFollowTheRemotesLayout) {
    ZoltConfig config;
    for (int event = 0; event < RemoteEvents; ++event) {
        // 1 + event % 16 lies between 1 and 16, so no event is left with motor action 0.
        config.actions.at(2, event).setMotorAction(1 + event % 16);  // channel 3, both remotes
        config.actions.at(1, event).command = 1;                     // channel 2, both remotes
    }
    config.actions.at(0, 8).setSoundAction(8);              // joystick channel 1 only
    config.actions.at(3, 5).lightAction = LightIndividual;  // speed channel 4 only
    // Speed blocks come before joystick blocks, channels ascend within each, and a channel without
    // actions gets no block. Speed events keep the order 3, 4, 1, 6, 5, 2, 0, while joystick
    // events run from 7 to 13.
    const std::vector<Block> expected = {
        {"speed", 2, {3, 4, 1, 6, 5, 2, 0}},
        {"speed", 3, {3, 4, 1, 6, 5, 2, 0}},
        {"speed", 4, {5}},
        {"joystick", 1, {8}},
        {"joystick", 2, {7, 8, 9, 10, 11, 12, 13}},
        {"joystick", 3, {7, 8, 9, 10, 11, 12, 13}},
    };
    EXPECT_EQ(Blocks(QuickReferenceDocument(config)), expected);
}

TEST(QuickReferenceTest, MotorAndSoundSummarySpansTwoLinesJoinedByALineFeed) {
    ZoltConfig config;
    SetFile(config, 0, 4, "horn.wav");
    Action& a = config.actions.at(0, 1);
    a.setMotorAction(1);
    a.setSoundAction(1);
    // Refers to the record's id 4, not to its slot 0.
    a.soundFile = 4;
    const std::string doc = QuickReferenceDocument(config);
    const std::string start = "<action event='1'>\r\n", end = "\r\n</action>";
    const size_t from = doc.find(start);
    ASSERT_NE(from, std::string::npos);
    const size_t to = doc.find(end, from);
    // The text runs from behind the opening tag's line break to the break before the closing tag,
    // so the one line feed counted below is the summary's own.
    const std::string middle = doc.substr(from + start.size(), to - from - start.size());
    EXPECT_EQ(middle, ToNarrow(actionSummary(FileNames(config.files), a)));
    EXPECT_EQ(std::count(middle.begin(), middle.end(), '\n'), 1);
    EXPECT_EQ(middle.find('\r'), std::string::npos);
    EXPECT_NE(middle.find("horn.wav"), std::string::npos);
}

TEST(QuickReferenceTest, FileNamesAreEscapedAndWrittenInUtf8) {
    ZoltConfig config;
    SetFile(config, 0, 1, "R&B <live> mix.wav");
    SetFile(config, 1, 2, "Caf\xC3\xA9.wav");  // UTF-8 already
    // The literal is split because a hex escape takes all the hex digits that follow, and the e
    // would be read as part of it.
    SetFile(config, 2, 3,
            "Gr\xFC\xDF"
            "e.wav");  // Latin-1 bytes from an old device
    // XML 1.0 has no way to write character 1, so U+FFFD is expected in its place, bytes EF BF BD;
    // the carriage return is kept as a character reference.
    SetFile(config, 3, 5, std::string("bell\x01\r.wav"));
    int event = 0;
    for (int id : {1, 2, 3, 5}) {
        Action& a = config.actions.at(0, 7 + event++);
        a.setSoundAction(1);
        a.soundFile = id;
    }
    const std::string doc = QuickReferenceDocument(config);
    EXPECT_NE(doc.find("R&amp;B &lt;live&gt; mix.wav"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("R&B"), std::string::npos);
    EXPECT_NE(doc.find("Caf\xC3\xA9.wav"), std::string::npos);
    EXPECT_NE(doc.find("Gr\xC3\xBC\xC3\x9F"
                       "e.wav"),
              std::string::npos);
    EXPECT_NE(doc.find("bell\xEF\xBF\xBD&#13;.wav"), std::string::npos);
    // Outside the declaration and the tags no markup character is left bare.
    for (const std::string& line : Lines(doc)) {
        if (line.empty() || line[0] == '<') continue;
        EXPECT_EQ(line.find_first_of("<>"), std::string::npos) << line;
        // The lookahead finds an ampersand that does not begin one of the four references expected
        // here.
        EXPECT_EQ(std::regex_search(line, std::regex("&(?!amp;|lt;|gt;|#13;)")), false) << line;
    }
}

}  // namespace
