// Memory gauges: what they draw, pixel by pixel, and their usage texts.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include "guiTest.h"
#include "ui/memoryGauge.h"

namespace {

// Draws a gauge into a bitmap of the given size and returns the picture.
template <typename Gauge>
wxImage Render(Gauge& gauge, int width, int height) {
    // Pixels are compared for exact equality, so the depth is fixed at 24 bits instead of
    // following the display.
    wxBitmap bitmap(width, height, 24);
    {
        // The inner block ends the drawing context before the bitmap is converted, because a
        // bitmap should not be read while it is still selected into a wxMemoryDC.
        wxMemoryDC dc(bitmap);
        gauge.Draw(dc, wxSize(width, height));
    }
    return bitmap.ConvertToImage();
}

wxColour Pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Gives every gauge a parent frame that is never shown. The gauges live on the test's stack, so
// they are gone before TearDown destroys the frame; a child still alive then would be deleted by
// its parent.
class GaugeTest : public ::testing::Test {
  protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "gauges"); }
    void TearDown() override {
        // Destroy only schedules the deletion of a top-level window. Processing events lets it
        // happen before the next test starts.
        frame->Destroy();
        test::ProcessPendingEvents(1);
    }
    wxFrame* frame = nullptr;
};

const wxColour Blue(0, 0, 255), Green(0, 255, 0), Red(255, 0, 0);

// Bars begin at column 1 and share the inner width in proportion to the total, with fractions cut
// off. In the first case 16000000 * 458 / 16773120 = 436.9, so blue ends at column 436. In the
// last, 250 of 1000 bytes take 25 of 100 columns and the pending 100 bytes add ten more, up to
// column 35.
TEST_F(GaugeTest, MemoryGaugeBars) {
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const struct {
        const char* name;
        uint32_t total, used, required;
        int width;      // client width; inner width is 2 less
        int blueEnd;    // last blue column (0: no blue bar)
        int secondEnd;  // last column of the second bar (0: none)
        wxColour second;
    } cases[] = {
        {"nearly full, no pending file", 16773120, 16000000, 0, 460, 436, 0, background},
        {"exactly full is green", 1000, 600, 400, 102, 60, 100, Green},
        {"one byte over is red to the end", 1000, 600, 401, 102, 60, 100, Red},
        {"red fills the rest whatever its size", 1000, 900, 1000, 102, 90, 100, Red},
        {"small pending file", 1000, 250, 100, 102, 25, 35, Green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryGauge gauge(frame, c.total, c.used);
        gauge.SetRequired(c.required);
        const wxImage image = Render(gauge, c.width, 20);
        EXPECT_EQ(Pixel(image, c.blueEnd, 10), Blue);
        // In a picture 20 pixels high, rows 1 and 18 are the first and last inside the frame, so
        // these two checks show that the bar fills the whole inner height.
        EXPECT_EQ(Pixel(image, 1, 1), Blue);
        EXPECT_EQ(Pixel(image, 1, 18), Blue);
        if (c.secondEnd) {
            EXPECT_EQ(Pixel(image, c.blueEnd + 1, 10), c.second);
            EXPECT_EQ(Pixel(image, c.secondEnd, 10), c.second);
        } else {
            EXPECT_EQ(Pixel(image, c.blueEnd + 1, 10), background);
        }
        const int barsEnd = c.secondEnd ? c.secondEnd : c.blueEnd;
        // Bars that reach column width - 2 touch the frame, so there is no background column left
        // to look at.
        if (barsEnd < c.width - 2) {
            EXPECT_EQ(Pixel(image, barsEnd + 1, 10), background);
        }
        // The frame stays around the bars.
        const wxColour frameColour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME);
        EXPECT_EQ(Pixel(image, 0, 10), frameColour);
        EXPECT_EQ(Pixel(image, c.width - 1, 10), frameColour);
        EXPECT_EQ(Pixel(image, 10, 0), frameColour);
    }
}

// No share of a total of 0 can be computed. Even with 100 bytes pending, the inside must stay
// background instead of turning red.
TEST_F(GaugeTest, MemoryGaugeWithoutTotalDrawsOnlyTheFrame) {
    MemoryGauge gauge(frame, 0, 0);
    gauge.SetRequired(100);
    const wxImage image = Render(gauge, 50, 20);
    EXPECT_EQ(Pixel(image, 10, 10), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

// Sizes use decimal units and the percentage is cut, not rounded: 8773120 free bytes are 52.3 %,
// shown as 52. With the pending file 773120 remain, which is 4.6 % and shown as 4.
TEST_F(GaugeTest, MemoryGaugeUsageCountsThePendingFile) {
    MemoryGauge gauge(frame, 16773120, 8000000);
    EXPECT_EQ(gauge.GetUsageText(), "Used: 8 MB     Available: 8.77 MB (52%)");
    gauge.SetRequired(8000000);
    EXPECT_EQ(gauge.GetUsageText(), "Used: 16 MB     Available: 773 kB (4%)");
    EXPECT_EQ(gauge.GetMinSize().GetHeight(), 20);
    EXPECT_EQ(gauge.GetName(), "panel");
}

// Drawing raises the total from 100 to the segments' sum of 120. With 120 inner columns each byte
// then gets one column: the first segment covers 1 to 60, the second 61 to 120. The usage text has
// to be read before Render, while the total is still 100.
TEST_F(GaugeTest, MultiGaugeSegmentsFillTheWidthWhenTheyExceedTheTotal) {
    MultiMemoryGauge gauge(frame);
    gauge.SetTotal(100);
    gauge.InsertSegment({60, wxColour(), "first"}, 0);
    gauge.InsertSegment({60, wxColour(), "second"}, 1);
    // Before drawing, the usage text shows the overflow.
    EXPECT_EQ(gauge.GetUsageText(), "Used: 0 kB     0 kB more than the Zolt has room for");
    const wxImage image = Render(gauge, 122, 20);
    EXPECT_EQ(gauge.GetTotal(), 120);
    EXPECT_EQ(Pixel(image, 1, 2), MultiMemoryGauge::SegmentColour(0));
    EXPECT_EQ(Pixel(image, 61, 2), MultiMemoryGauge::SegmentColour(1));
    EXPECT_EQ(Pixel(image, 120, 2), MultiMemoryGauge::SegmentColour(1));
}

// With 1000 inner columns for a total of 1000, segment i covers columns 100 * i + 1 to 100 * i +
// 100, so x = 250 lies in segment 2. Segments inserted without a colour take one by position from
// a palette of nine, and the highlight replaces it.
TEST_F(GaugeTest, MultiGaugeHighlightAndPalette) {
    MultiMemoryGauge gauge(frame);
    gauge.SetTotal(1000);
    for (int i = 0; i < 10; ++i) gauge.InsertSegment({100, wxColour(), ""}, i);
    gauge.SetHighlighted(2);
    const wxImage image = Render(gauge, 1002, 20);
    EXPECT_EQ(Pixel(image, 50, 2), wxColour(140, 188, 252));
    EXPECT_EQ(Pixel(image, 150, 2), wxColour(251, 174, 129));
    EXPECT_EQ(Pixel(image, 250, 2), wxSystemSettings::GetColour(wxSYS_COLOUR_MENUHILIGHT));
    EXPECT_EQ(Pixel(image, 950, 2), wxColour(140, 188, 252));  // position 9 starts the palette again
    EXPECT_EQ(gauge.GetSegments()[8].colour, wxColour(243, 220, 190));
}

// An index equal to the current count appends, as "c" at 2 does. With three segments present, -1
// and 4 are outside the range and ignored.
TEST_F(GaugeTest, MultiGaugeInsertKeepsOrderAndDropsBadIndexes) {
    MultiMemoryGauge gauge(frame);
    gauge.InsertSegment({1, wxColour(), "b"}, 0);
    gauge.InsertSegment({2, wxColour(), "a"}, 0);
    gauge.InsertSegment({3, wxColour(), "c"}, 2);
    gauge.InsertSegment({4, wxColour(), "x"}, -1);
    gauge.InsertSegment({5, wxColour(), "y"}, 4);
    ASSERT_EQ(gauge.GetSegments().size(), 3u);
    EXPECT_EQ(gauge.GetSegments()[0].label, "a");
    EXPECT_EQ(gauge.GetSegments()[1].label, "b");
    EXPECT_EQ(gauge.GetSegments()[2].label, "c");
    gauge.Clear();
    EXPECT_TRUE(gauge.GetSegments().empty());
}

TEST_F(GaugeTest, SegmentLabelsShortenOrDisappear) {
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    // Text widths depend on the font, so it has to be set before anything is measured.
    dc.SetFont(MultiMemoryGauge::LabelFont());
    const wxString label = "Engine start sound";
    const int whole = dc.GetTextExtent(label).GetWidth();
    const int dots = dc.GetTextExtent("...").GetWidth();

    EXPECT_EQ(MultiMemoryGauge::FitLabel(dc, label, whole + 10), label);
    const wxString shortened = MultiMemoryGauge::FitLabel(dc, label, whole / 2);
    EXPECT_TRUE(shortened.EndsWith("...")) << shortened;
    EXPECT_LT(dc.GetTextExtent(shortened).GetWidth(), whole / 2 - 4);
    // Taking off the three dots must leave an unchanged beginning of the label.
    EXPECT_TRUE(label.StartsWith(shortened.Left(shortened.length() - 3)));
    // Too narrow for two characters and "...": no label at all.
    EXPECT_EQ(MultiMemoryGauge::FitLabel(dc, label, dots + 4), "");
    // A label of fewer than two characters is dropped however much room there is.
    EXPECT_EQ(MultiMemoryGauge::FitLabel(dc, "A", 500), "");
    EXPECT_EQ(MultiMemoryGauge::FitLabel(dc, "", 500), "");
}

}  // namespace
