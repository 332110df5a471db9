// The Add File dialog on its own: titles and rows per kind, the memory it
// counts, the fit rule behind OK, names, conversion with the chosen quality,
// failures, and the quality preset remembered between dialogs.
#include <sys/stat.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "appTestSupport.h"
#include "audioFiles.h"
#include "base/sizeText.h"
#include "base/sleep.h"
#include "base/text.h"
#include "device/zolt.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "support/ordinaryUser.h"
#include "ui/addAudioFileDialog.h"
#include "ui/memoryGauge.h"

namespace {

using test::Click;
using test::ExpectMessage;
using test::RunDialog;
using test::SeenMessage;

class AddFileDialog : public ::testing::Test {
  protected:
    AddFileDialog() { LastQualityPreset = 3; }
    ~AddFileDialog() override { LastQualityPreset = 3; }

    // A file record of `size` bytes in the working configuration.
    int addFile(const std::string& name, uint32_t size, uint16_t attributes = 0) {
        FileRecord source;
        source.setName(name);
        source.SetFileData(std::vector<uint8_t>(size, 0x5A).data(), size);
        source.attributes = attributes;
        source.sampleRate = 22050;
        source.bits = 16;
        return zolt.workingConfig.AddFile(source);
    }

    std::string bytesFile(const std::string& name, size_t size, uint8_t fill = 'a') {
        test::WriteBytes(sources.file(name), std::vector<uint8_t>(size, fill));
        return sources.file(name);
    }

    // Chooses `path` with Browse, as the user would in the file chooser.
    static void browse(AddAudioFileDialog& d, const std::string& path) {
        wxTEST_DIALOG(Click(d.m_browseButton), test::ExpectFile(path));
    }

    Zolt zolt;
    test::ScratchDirectory temp;
    test::ScratchDirectory sources;

  private:
    test::ScopedEnvironment tmpdir_{"TMPDIR", temp.path()};
    test::WxAssertsFail wxAsserts_;
};

TEST_F(AddFileDialog, TitleAndQualityRowFollowKindAndCommand) {
    int id = addFile("old", 100);
    const struct {
        FileKind kind;
        int replaceId;
        const char* title;
        bool qualityShown;
    } table[] = {
        {FileKind::Audio, EmptyFileId, "Add Audio File", true},
        {FileKind::Script, EmptyFileId, "Add Script File", false},
        {FileKind::Audio, id, "Replace Audio File", true},
        {FileKind::Script, id, "Replace Script File", false},
        {FileKind::Other, id, "Replace ", true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.title);
        AddAudioFileDialog d(nullptr, zolt, row.kind, row.replaceId);
        EXPECT_EQ(d.GetTitle(), row.title);
        EXPECT_EQ(d.m_qualityChoice->IsShown(), row.qualityShown);
        EXPECT_EQ(d.m_qualityLabel->IsShown(), row.qualityShown);
        ASSERT_EQ(d.m_qualityChoice->GetCount(), 4u);
        EXPECT_EQ(d.m_qualityChoice->GetString(0), "Low (8-bit, 11 kHz)");
        EXPECT_EQ(d.m_qualityChoice->GetString(3), "High (16-bit, 22 kHz)");
        EXPECT_EQ(d.m_qualityChoice->GetSelection(), 3);
        EXPECT_FALSE(d.m_gaugePlaceholder->IsShown());
        EXPECT_EQ(d.Record().id, EmptyFileId);
        EXPECT_FALSE(d.Record().hasData());
        d.Destroy();
    }
}

TEST_F(AddFileDialog, UsedMemoryLeavesOutTheFileBeingReplaced) {
    int only = addFile("only", 5000);
    {
        AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, only);
        EXPECT_EQ(d.MemoryUsedByOthers(), 0u);
        EXPECT_EQ(d.m_usageLabel->GetLabel(), wxString(FormatUsage(zolt.workingConfig.fileCapacity, 0)));
    }
    {
        AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
        EXPECT_EQ(d.MemoryUsedByOthers(), 8192u);
        EXPECT_EQ(d.Gauge()->GetUsed(), 8192u);
        EXPECT_EQ(d.Gauge()->GetTotal(), zolt.workingConfig.fileCapacity);
    }
    {
        // An id no file has takes nothing off.
        AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, 42);
        EXPECT_EQ(d.MemoryUsedByOthers(), 8192u);
    }
}

TEST_F(AddFileDialog, OkOnlyWhenTheFileFits) {
    zolt.workingConfig.fileCapacity = 3 * 4096;
    addFile("taken", 4096);
    const struct {
        size_t size;
        bool fits;
        const char* needed;
    } table[] = {
        {8192, true, "Memory Needed: 8 kB"},    // used + required == capacity
        {8193, false, "Memory Needed: 12 kB"},  // one more block
        {1, true, "Memory Needed: 4 kB"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.size);
        AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
        std::string path = bytesFile("script.txt", row.size);
        int result = RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
            EXPECT_FALSE(dialog.m_okButton->IsEnabled());
            browse(dialog, path);
            EXPECT_EQ(dialog.m_okButton->IsEnabled(), row.fits);
            EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), row.needed);
            EXPECT_EQ(dialog.m_usageLabel->GetLabel(), dialog.Gauge()->GetUsageText());
            EXPECT_EQ(dialog.Gauge()->GetRequired(), RoundToBlocks(static_cast<uint32_t>(row.size)));
            if (!row.fits) Click(dialog.m_cancelButton);
        });
        EXPECT_EQ(result, wxID_CANCEL);  // nobody pressed OK
    }
}

TEST_F(AddFileDialog, ScriptIsTakenByteForByteWithTheScriptBit) {
    std::vector<uint8_t> text = {'p', 'l', 'a', 'y', ' ', '1', '\n', 0, 0xFF};
    test::WriteBytes(sources.file("Horn sequence.txt"), text);
    LastQualityPreset = 1;
    AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
    int result = RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, sources.file("Horn sequence.txt"));
        EXPECT_EQ(dialog.m_pathText->GetValue(), wxString::FromUTF8(sources.file("Horn sequence.txt")));
        EXPECT_EQ(dialog.m_nameText->GetValue(), "Horn sequence");
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    const FileRecord& r = d.Record();
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(*r.data, text);
    EXPECT_EQ(r.size, text.size());
    EXPECT_EQ(r.sampleRate, 0);
    EXPECT_EQ(r.bits, 0);
    EXPECT_EQ(r.attributes, FileAttr::Script);
    EXPECT_EQ(r.nameText(), "Horn sequence");
    EXPECT_EQ(LastQualityPreset, 1);  // the hidden choice keeps what it opened with
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(AddFileDialog, NamesAreCutTo32) {
    const std::string forty(40, 'n');
    std::string path = bytesFile(forty + ".txt", 10);
    std::string eAcutes;
    for (int i = 0; i < 20; ++i) eAcutes += "\xC3\xA9";
    // A typed name keeps its first 32 bytes ("é" takes two), and never half a
    // character: the field is then zero-padded.
    const struct {
        std::string typed, stored;
    } typedNames[] = {
        {"\xC3\xA9" + std::string(35, 'x'), "\xC3\xA9" + std::string(30, 'x')},
        {"a" + eAcutes, "a" + eAcutes.substr(0, 30) + std::string(1, '\0')},
    };
    for (const auto& name : typedNames) {
        AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
        RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
            browse(dialog, path);
            EXPECT_EQ(dialog.m_nameText->GetValue(), wxString(forty.substr(0, 32)));
            dialog.m_nameText->ChangeValue(wxString::FromUTF8(name.typed));
            Click(dialog.m_okButton);
        });
        const FileRecord& r = d.Record();
        EXPECT_EQ(std::string(r.name.begin(), r.name.end()), name.stored) << name.typed;
    }

    // An empty name is accepted.
    AddAudioFileDialog empty(nullptr, zolt, FileKind::Script, EmptyFileId);
    int result = RunDialog<AddAudioFileDialog>(empty, [&](AddAudioFileDialog& dialog) {
        browse(dialog, path);
        dialog.m_nameText->ChangeValue(wxEmptyString);
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(empty.Record().nameText(), "");
}

TEST_F(AddFileDialog, AudioIsConvertedWithTheChosenQualityAndNoCopyStays) {
    std::string path = sources.file("Bell.wav");
    ASSERT_TRUE(test::WriteSound(path, {.rate = 44100, .channels = 2, .frames = 4410}));
    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    int result = RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, path);
        EXPECT_TRUE(dialog.m_okButton->IsEnabled());
        EXPECT_TRUE(temp.entries().empty()) << "the converted copy stayed";
        ASSERT_TRUE(dialog.Record().hasData());
        test::WriteBytes(temp.file("probe.wav"), *dialog.Record().data);
        test::WavInfo wav = test::ReadWav(temp.file("probe.wav"));
        std::remove(temp.file("probe.wav").c_str());
        EXPECT_EQ(wav.rate, 22050u);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.data.size(), 2205u * 2);

        // Another quality converts the path again.
        dialog.m_qualityChoice->SetSelection(0);
        wxCommandEvent change(wxEVT_CHOICE, dialog.m_qualityChoice->GetId());
        change.SetInt(0);
        dialog.m_qualityChoice->HandleWindowEvent(change);
        EXPECT_EQ(dialog.Record().sampleRate, 11025);
        EXPECT_EQ(dialog.Record().bits, 8);
        EXPECT_EQ(dialog.Record().size, dialog.Record().data->size());
        EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(),
                  "Memory Needed: " + wxString(FormatSize(RoundToBlocks(dialog.Record().size))));
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(d.Record().attributes, 0);
    EXPECT_EQ(d.Record().nameText(), "Bell");
    EXPECT_EQ(LastQualityPreset, 0);
    EXPECT_TRUE(temp.entries().empty());

    // The next dialog opens with it; a cancelled one does not change it.
    AddAudioFileDialog next(nullptr, zolt, FileKind::Audio, EmptyFileId);
    EXPECT_EQ(next.m_qualityChoice->GetSelection(), 0);
    RunDialog<AddAudioFileDialog>(next, [&](AddAudioFileDialog& dialog) {
        dialog.m_qualityChoice->SetSelection(2);
        Click(dialog.m_cancelButton);
    });
    EXPECT_EQ(LastQualityPreset, 0);
}

TEST_F(AddFileDialog, UnreadableAudioShowsTheMessageAndBlocksOk) {
    std::string good = sources.file("good.wav");
    ASSERT_TRUE(test::WriteSound(good, {.rate = 22050, .channels = 1, .frames = 2205}));
    std::string text = bytesFile("notes.wav", 400, 'x');
    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        // A quality change before any file is chosen fails the same way.
        SeenMessage seen;
        wxTEST_DIALOG(
            {
                wxCommandEvent change(wxEVT_CHOICE, dialog.m_qualityChoice->GetId());
                dialog.m_qualityChoice->HandleWindowEvent(change);
            },
            ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(seen.message, "Could not process audio file.\nNo file is chosen.");
        EXPECT_EQ(seen.caption, "Message");
        EXPECT_FALSE(dialog.m_okButton->IsEnabled());

        browse(dialog, good);
        ASSERT_TRUE(dialog.m_okButton->IsEnabled());

        wxTEST_DIALOG(Click(dialog.m_browseButton), test::ExpectFile(text), ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(seen.shown, 2);
        EXPECT_EQ(seen.message,
                  "Could not process audio file.\nThe file is not an audio file this program can read.");
        EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), "Memory Needed: 0 kB");
        EXPECT_EQ(dialog.Gauge()->GetRequired(), 0u);
        EXPECT_FALSE(dialog.m_okButton->IsEnabled());
        EXPECT_FALSE(dialog.Record().hasData());  // nothing to put under the new name
        EXPECT_EQ(dialog.m_nameText->GetValue(), "notes");
        Click(dialog.m_cancelButton);
    });
    EXPECT_TRUE(temp.entries().empty());
}

// A conversion stops at the room the Zolt has left, and a header no audio
// file has is not converted at all; the message says why, and a lower
// quality that fits can still be chosen.
TEST_F(AddFileDialog, AudioThatCannotFitOrIsNoAudioSaysWhy) {
    zolt.workingConfig.fileCapacity = 3 * 4096;
    addFile("taken", 4096);
    // 0.3 seconds: 13274 bytes at "High (16-bit, 22 kHz)", 3352 at "Low (8-bit, 11 kHz)".
    std::string clip = sources.file("clip.wav");
    ASSERT_TRUE(test::WriteSound(clip, {.rate = 22050, .channels = 1, .frames = 6615}));
    test::WriteBytes(sources.file("slow.wav"), test::PcmWav(1, 1, 16, 10000));
    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        SeenMessage seen;
        wxTEST_DIALOG(Click(dialog.m_browseButton), test::ExpectFile(clip), ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(
            seen.message,
            "Could not process audio file.\nConverted, it would take more than 8 kB, more than the zolt has room for.");
        EXPECT_FALSE(dialog.m_okButton->IsEnabled());
        EXPECT_TRUE(temp.entries().empty());

        dialog.m_qualityChoice->SetSelection(0);
        EXPECT_NO_DIALOG({
            wxCommandEvent change(wxEVT_CHOICE, dialog.m_qualityChoice->GetId());
            change.SetInt(0);
            dialog.m_qualityChoice->HandleWindowEvent(change);
        });
        EXPECT_TRUE(dialog.m_okButton->IsEnabled());
        EXPECT_EQ(dialog.Record().size, 44u + 3308u);  // 8-bit samples at 11025 Hz

        wxTEST_DIALOG(Click(dialog.m_browseButton), test::ExpectFile(sources.file("slow.wav")),
                      ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(
            seen.message,
            "Could not process audio file.\nIts header gives a channel count or sample rate no audio file has (1 to 64 channels, 1000 to 768000 samples per second).");
        EXPECT_FALSE(dialog.m_okButton->IsEnabled());
        Click(dialog.m_cancelButton);
    });
    EXPECT_TRUE(temp.entries().empty());
}

// Files that cannot be read whole are refused with a message naming them and
// the system's reason. What an earlier choice loaded goes: nothing can put it
// under the new name, and OK waits for a file that has been read whole.
TEST_F(AddFileDialog, AwkwardFilesAreRefusedWithTheirReason) {
    const std::string good = sources.file("good.wav");
    ASSERT_TRUE(test::WriteSound(good, {.rate = 22050, .channels = 1, .frames = 2205}));
    ASSERT_EQ(mkfifo(sources.file("pipe.wav").c_str(), 0600), 0);
    const std::string locked = bytesFile("locked.wav", 100);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    std::filesystem::create_symlink(locked, sources.file("link.wav"));
    const std::string empty = bytesFile("empty.wav", 0);

    const wxString notRegular = "It is not a regular file (a pipe or a device never ends).";
    const struct {
        const char* what;
        std::string path;
        wxString name;
        wxString scriptReason;  // the second line for a script
        wxString audioReason;   // the second line for audio
        bool asOrdinaryUser = false;
    } table[] = {
        {"FIFO", sources.file("pipe.wav"), "pipe", "It is not a regular file.", notRegular},
        {"device node", "/dev/zero", "zero", "It is not a regular file.", notRegular},
        {"mode 000", locked, "locked", "Permission denied.", "It cannot be opened: Permission denied.", true},
        {"link to an unreadable file", sources.file("link.wav"), "link", "Permission denied.",
         "It cannot be opened: Permission denied.", true},
        {"empty", empty, "empty", "It is empty.", "It is empty."},
    };
    // Adding a script or a sound, and replacing a script: the same refusals.
    const int replaced = addFile("old", 100, FileAttr::Script);
    const struct {
        FileKind kind;
        int replaceId;
        const char* command;
    } commands[] = {
        {FileKind::Script, EmptyFileId, " adding a script"},
        {FileKind::Audio, EmptyFileId, " adding audio"},
        {FileKind::Script, replaced, " replacing a script"},
    };
    for (const auto& command : commands) {
        const FileKind kind = command.kind;
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(row.what) + command.command);
            AddAudioFileDialog d(nullptr, zolt, kind, command.replaceId);
            RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
                browse(dialog, good);
                ASSERT_TRUE(dialog.m_okButton->IsEnabled());
                ASSERT_TRUE(dialog.Record().hasData());

                SeenMessage seen;
                // The file is read as an ordinary user once it is chosen (the
                // chooser itself lists the folder as the user running the test).
                std::optional<test::AsOrdinaryUser> user;
                wxTEST_DIALOG(Click(dialog.m_browseButton),
                              test::ExpectFile(row.path, nullptr, wxID_OK,
                                               [&] {
                                                   if (row.asOrdinaryUser) user.emplace();
                                               }),
                              ExpectMessage(wxID_OK, &seen));
                user.reset();
                const wxString first = kind == FileKind::Script
                                           ? "Could not read " + wxString::FromUTF8(row.path) + "."
                                           : wxString("Could not process audio file.");
                EXPECT_EQ(seen.message,
                          first + "\n" + (kind == FileKind::Script ? row.scriptReason : row.audioReason));
                EXPECT_EQ(seen.caption, "Message");
                EXPECT_EQ(dialog.m_pathText->GetValue(), wxString::FromUTF8(row.path));
                EXPECT_EQ(dialog.m_nameText->GetValue(), row.name);
                EXPECT_FALSE(dialog.m_okButton->IsEnabled());
                EXPECT_FALSE(dialog.Record().hasData());
                EXPECT_EQ(dialog.Record().size, 0u);
                EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), "Memory Needed: 0 kB");
                Click(dialog.m_cancelButton);
            });
        }
    }
    EXPECT_TRUE(temp.entries().empty());
}

// A source cut off in the middle converts as far as it goes, and the user
// hears that the clip is short; a FLAC stream cut mid-frame is refused.
TEST_F(AddFileDialog, TruncatedAudioSaysHowMuchArrived) {
    const struct {
        const char* type;
        const char* file;
        wxString message;  // "" when the cut file converts without a word
        bool converts;
    } table[] = {
        {"wav", "cut.wav", "The file ends early: 0.5 s of it were converted.", true},
        {"flac", "cut.flac", "Could not process audio file.\nIt could not be read and converted to its end.",
         false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        const std::string whole = sources.file(std::string("whole.") + row.type);
        ASSERT_TRUE(
            test::WriteSound(whole, {.type = row.type, .rate = 22050, .channels = 1, .frames = 22050}));
        std::vector<uint8_t> bytes = test::ReadBytes(whole);
        bytes.resize(bytes.size() / 2);
        test::WriteBytes(sources.file(row.file), bytes);
        AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
        RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
            SeenMessage seen;
            wxTEST_DIALOG(Click(dialog.m_browseButton), test::ExpectFile(sources.file(row.file)),
                          ExpectMessage(wxID_OK, &seen));
            EXPECT_EQ(seen.message, row.message);
            EXPECT_EQ(dialog.m_okButton->IsEnabled(), row.converts);
            EXPECT_EQ(dialog.Record().hasData(), row.converts);
            if (row.converts) {
                // Half a second at 22050 Hz, 16 bits, after the 44-byte header.
                EXPECT_NEAR(dialog.Record().size, 44 + 22050, 64);
            }
            Click(dialog.m_cancelButton);
        });
    }
    EXPECT_TRUE(temp.entries().empty());
}

// Control characters of a chosen file's name or a typed one never reach the
// Zolt's file table: each becomes '_'.
TEST_F(AddFileDialog, ControlCharactersInNamesBecomeUnderscores) {
    const std::string path = bytesFile("new\nline\x1b.txt", 10);
    AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, path);
        EXPECT_EQ(dialog.m_nameText->GetValue(), "new_line_");
        dialog.m_nameText->ChangeValue(wxString::FromUTF8("tab\there\x7f\xc2\x85"));
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(d.Record().nameText(), "tab_here__");
}

// Spaces around a name taken from a file's name go; a name of nothing but
// spaces becomes "_", never a blank name on the Zolt.
TEST_F(AddFileDialog, NamesTakenFromFilesLoseTheirOuterSpaces) {
    const struct {
        const char* file;
        const char* name;
    } table[] = {
        {"   .txt", "_"},  {" .txt", "_"},         {"  two  words  .txt", "two  words"},
        {" \t .txt", "_"}, {"plain.txt", "plain"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        const std::string path = bytesFile(row.file, 10);
        AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
        RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
            browse(dialog, path);
            EXPECT_EQ(dialog.m_nameText->GetValue(), row.name);
            Click(dialog.m_okButton);
        });
        EXPECT_EQ(d.Record().nameText(), row.name);
        std::filesystem::remove(path);
    }
}

// A long conversion runs on a thread of its own: the dialog's thread keeps
// turning (the progress display appears and repaints) while it converts,
// and Cancel stops it midway, leaving the dialog as before the choice.
TEST_F(AddFileDialog, LongConversionShowsProgressAndCancelRestoresTheDialog) {
    const std::string good = sources.file("good.wav");
    ASSERT_TRUE(test::WriteSound(good, {.rate = 22050, .channels = 1, .frames = 2205}));
    // A sparse Sun audio file of 1 GB: 64 channels at 768 kHz, 10 seconds
    // that take seconds to convert, of which no byte is on the disk.
    const std::string slow = sources.file("slow.au");
    test::WriteBytes(slow, test::AuHeader(768000, 64, (uint64_t{1} << 30) - 24));
    std::filesystem::resize_file(slow, uint64_t{1} << 30);

    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    int waits = 0;
    double seenDone = 0;
    bool shown = false, cancelled = false;
    const std::thread::id uiThread = std::this_thread::get_id();
    auto previous = SetSleeper([&](unsigned) {
        // Every wait of the conversion's caller happens on the dialog's thread.
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ++waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown()) continue;
            shown = true;
            const double done = d.Conversion().done.load();
            if (done > 0 && seenDone == 0) seenDone = done;
            // Cancel once the conversion has visibly moved on.
            if (!cancelled && seenDone > 0 && done > seenDone) {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(progress);
                progress->GetEventHandler()->ProcessEvent(click);
                cancelled = true;
            }
        }
    });
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, good);
        const std::vector<uint8_t> loaded = *dialog.Record().data;
        const wxString needed = dialog.m_memoryRequiredLabel->GetLabel();
        dialog.m_nameText->ChangeValue("Typed");

        EXPECT_NO_DIALOG(browse(dialog, slow));
        EXPECT_TRUE(shown) << "no progress display";
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(dialog.LastConversion().problem, ConversionProblem::Cancelled);
        EXPECT_GT(seenDone, 0);
        EXPECT_LT(dialog.Conversion().done.load(), 0.5) << "not stopped midway";
        // As before the choice.
        EXPECT_EQ(dialog.m_pathText->GetValue(), wxString::FromUTF8(good));
        EXPECT_EQ(dialog.m_nameText->GetValue(), "Typed");
        EXPECT_TRUE(dialog.m_okButton->IsEnabled());
        EXPECT_EQ(*dialog.Record().data, loaded);
        EXPECT_EQ(dialog.Record().sampleRate, 22050);
        EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), needed);
        Click(dialog.m_cancelButton);
    });
    SetSleeper(previous);
    EXPECT_GT(waits, 0);
    EXPECT_TRUE(temp.entries().empty());
}

// Cancel takes effect at once even while the audio library is still opening
// the source, which cannot be interrupted (it searches a large MP3 of zeros
// for a frame): the dialog is back to the earlier choice without waiting for
// the worker, which ends on its own with its result thrown away.
TEST_F(AddFileDialog, CancelWhileTheSourceOpensRestoresTheDialogAtOnce) {
    const std::string good = sources.file("good.wav");
    ASSERT_TRUE(test::WriteSound(good, {.rate = 22050, .channels = 1, .frames = 2205}));
    // 256 MB of zeros, sparse: seconds of searching, no byte on the disk.
    const std::string blocking = sources.file("zeros.mp3");
    test::WriteBytes(blocking, {0});
    std::filesystem::resize_file(blocking, uint64_t{256} << 20);

    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    int waitsAfterCancel = -1;
    auto previous = SetSleeper([&](unsigned) {
        if (waitsAfterCancel >= 0) {
            ++waitsAfterCancel;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown()) continue;
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(progress);
            progress->GetEventHandler()->ProcessEvent(click);
            waitsAfterCancel = 0;
            break;
        }
    });
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, good);
        const std::vector<uint8_t> loaded = *dialog.Record().data;
        const wxString needed = dialog.m_memoryRequiredLabel->GetLabel();

        EXPECT_NO_DIALOG(browse(dialog, blocking));
        ASSERT_GE(waitsAfterCancel, 0) << "no progress display to cancel";
        EXPECT_LE(waitsAfterCancel, 1) << "the dialog kept waiting after Cancel";
        EXPECT_EQ(dialog.LastConversion().problem, ConversionProblem::Cancelled);
        EXPECT_EQ(dialog.m_pathText->GetValue(), wxString::FromUTF8(good));
        EXPECT_EQ(dialog.m_nameText->GetValue(), "good");
        EXPECT_TRUE(dialog.m_okButton->IsEnabled());
        ASSERT_TRUE(dialog.Record().hasData());
        EXPECT_EQ(*dialog.Record().data, loaded);
        EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), needed);
        Click(dialog.m_okButton);
    });
    SetSleeper(previous);
    EXPECT_EQ(d.Record().nameText(), "good");
    EXPECT_TRUE(temp.entries().empty());
}

// A file larger than any Zolt's memory is measured, never read into memory.
// The memory display then tells what would be missing, never a negative
// amount left.
TEST_F(AddFileDialog, FileLargerThanAnyZoltIsNotRead) {
    zolt.workingConfig.fileCapacity = 16773120;  // the largest Zolt
    const struct {
        uint64_t size;
        uint32_t gauge;  // what the gauge's 32-bit count holds
        const char* needed;
        const char* usage;
    } table[] = {
        {uint64_t{1} << 30, uint32_t{1} << 30, "Memory Needed: 1.07 GB",
         "Used: 1.07 GB     1.06 GB more than the Zolt has room for"},
        {3221225472, 3221225472u, "Memory Needed: 3.22 GB",
         "Used: 3.22 GB     3.2 GB more than the Zolt has room for"},
        // Beyond what 32 bits count, the texts still tell the truth.
        {uint64_t{5} << 30, 4294963200u, "Memory Needed: 5.37 GB",
         "Used: 5.37 GB     5.35 GB more than the Zolt has room for"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.size);
        const std::string path = sources.file("huge.txt");
        test::WriteBytes(path, {'x'});
        std::filesystem::resize_file(path, row.size);  // sparse: takes no disk space
        AddAudioFileDialog d(nullptr, zolt, FileKind::Script, EmptyFileId);
        RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
            EXPECT_NO_DIALOG(browse(dialog, path));
            EXPECT_FALSE(dialog.m_okButton->IsEnabled());
            EXPECT_FALSE(dialog.Record().hasData());
            EXPECT_EQ(dialog.Gauge()->GetRequired(), row.gauge);
            EXPECT_EQ(dialog.m_memoryRequiredLabel->GetLabel(), row.needed);
            EXPECT_EQ(dialog.m_usageLabel->GetLabel(), row.usage);
            Click(dialog.m_cancelButton);
        });
    }

    // A sound that could not fit even at the lowest quality is refused before
    // it is converted: a WAV of 3 GB, sparse.
    const std::string wav = sources.file("huge.wav");
    test::WriteBytes(wav, test::WavHeader(44100, 2, 16, 3000000000u));
    std::filesystem::resize_file(wav, 44 + uint64_t{3000000000});
    AddAudioFileDialog d(nullptr, zolt, FileKind::Audio, EmptyFileId);
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        SeenMessage seen;
        wxTEST_DIALOG(Click(dialog.m_browseButton), test::ExpectFile(wav), ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(
            seen.message,
            "Could not process audio file.\nConverted, it would take more than 16.8 MB, more than the zolt has room for.");
        EXPECT_EQ(dialog.Conversion().done.load(), 0) << "it was converted";
        EXPECT_FALSE(dialog.m_okButton->IsEnabled());
        Click(dialog.m_cancelButton);
    });
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(AddFileDialog, OtherKindIsLoadedWithoutConversion) {
    int id = addFile("firmware", 10, FileAttr::WithType(0, FileType::Zip));
    std::string path = sources.file("tone.wav");
    ASSERT_TRUE(test::WriteSound(path, {.rate = 44100, .channels = 2, .frames = 441}));
    AddAudioFileDialog d(nullptr, zolt, FileKind::Other, id);
    RunDialog<AddAudioFileDialog>(d, [&](AddAudioFileDialog& dialog) {
        browse(dialog, path);
        Click(dialog.m_okButton);
    });
    EXPECT_EQ(*d.Record().data, test::ReadBytes(path));
    EXPECT_EQ(d.Record().sampleRate, 0);
    EXPECT_EQ(d.Record().attributes, 0);
}

}  // namespace
