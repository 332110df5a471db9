// Widgets asked to redraw while they are not on screen (the page that holds them
// has not been shown yet): nothing may be drawn elsewhere on the screen, and what
// a drawing decides (handle places, a raised total) is still decided.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "guiTest.h"
#include "ui/memoryGauge.h"
#include "ui/speedCurve.h"

namespace {

// The screen's top-left corner: where GTK puts the drawing of a client drawing
// context whose window has no place on screen yet.
const wxRect Corner(0, 0, 300, 300);

wxImage Grab(const wxRect& area) {
    wxBitmap bitmap(area.width, area.height, 24);
    {
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return bitmap.ConvertToImage();
}

void Blacken(const wxRect& area) {
    wxScreenDC screen;
    screen.SetBrush(*wxBLACK_BRUSH);
    screen.SetPen(*wxBLACK_PEN);
    screen.DrawRectangle(area);
}

bool AllBlack(const wxImage& image) {
    const unsigned char* data = image.GetData();
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 0; i < bytes; ++i)
        if (data[i] != 0) return false;
    return true;
}

// A frame that is never shown, away from the corner, with one page panel.
class HiddenRedraw : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "hidden", wxPoint(600, 500), wxSize(400, 400));
        page = new wxPanel(frame);
        Blacken(Corner);
        if (!AllBlack(Grab(Corner))) GTEST_SKIP() << "this display cannot be drawn on or read back";
    }
    void TearDown() override {
        frame->Destroy();
        test::ProcessPendingEvents(1);
    }
    void ExpectCornerUntouched() { EXPECT_TRUE(AllBlack(Grab(Corner))) << "drawn outside the window"; }

    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
};

TEST_F(HiddenRedraw, SpeedCurvePlacesItsHandlesWithoutDrawing) {
    auto* curve = new SpeedCurve(page, nullptr);
    curve->SetSize(256, 256);
    curve->SetValues(0, 128, 255);
    ExpectCornerUntouched();
    curve->Redraw();
    ExpectCornerUntouched();
    EXPECT_EQ(curve->HighHandle().centre, wxPoint(256, 0));
    EXPECT_EQ(curve->MidHandle().centre, wxPoint(128, 127));
    EXPECT_EQ(curve->LowHandle().height, 256);
}

TEST_F(HiddenRedraw, GaugesDrawNothingElsewhere) {
    auto* multi = new MultiMemoryGauge(page);
    multi->SetSize(300, 20);
    multi->SetTotal(1000);
    multi->InsertSegment({700, {}, "first"}, 0);
    multi->InsertSegment({500, {}, "second"}, 1);
    multi->Redraw();
    ExpectCornerUntouched();
    EXPECT_EQ(multi->GetTotal(), 1200) << "the total is raised to the files' sum as by a drawing";

    auto* single = new MemoryGauge(page, 1000, 600);
    single->SetSize(300, 20);
    single->SetRequired(500);
    single->Redraw();
    ExpectCornerUntouched();
}

// A shown frame whose notebook loses the page holding the widgets, as the
// window's pages for files and motors go for a model without them; and a page
// that stays in the notebook but is not the selected one.
class BookPageRedraw : public HiddenRedraw {
  protected:
    void SetUp() override {
        HiddenRedraw::SetUp();
        if (IsSkipped()) return;
        book = new wxNotebook(frame, wxID_ANY, wxDefaultPosition, wxSize(380, 360));
        book->AddPage(new wxPanel(book), "first");
        held = new wxPanel(book);
        book->AddPage(held, "held");
        curve = new SpeedCurve(held, nullptr);
        curve->SetSize(256, 256);
        gauge = new MultiMemoryGauge(held);
        gauge->SetSize(0, 260, 300, 20);
        gauge->SetTotal(1000);
        gauge->InsertSegment({700, {}, "first"}, 0);
        frame->Show();
        book->SetSelection(1);
        test::ProcessPendingEvents(5);
        Blacken(Corner);
    }
    void RedrawBoth() {
        curve->Redraw();
        gauge->Redraw();
    }

    wxNotebook* book = nullptr;
    wxPanel* held = nullptr;
    SpeedCurve* curve = nullptr;
    MultiMemoryGauge* gauge = nullptr;
};

TEST_F(BookPageRedraw, NothingDrawnWhileThePageIsOutOfTheNotebook) {
    book->RemovePage(1);
    test::ProcessPendingEvents(5);
    Blacken(Corner);
    curve->SetValues(10, 100, 200);
    RedrawBoth();
    ExpectCornerUntouched();
    EXPECT_EQ(curve->MidHandle().centre, wxPoint(128, 155)) << "the handles still follow the values";

    // Back in the notebook and selected, the widgets draw again on their page.
    book->InsertPage(1, held, "held", true);
    test::ProcessPendingEvents(5);
    Blacken(Corner);
    RedrawBoth();
    ExpectCornerUntouched();
}

TEST_F(BookPageRedraw, NothingDrawnWhileAnotherPageIsSelected) {
    book->SetSelection(0);
    test::ProcessPendingEvents(5);
    Blacken(Corner);
    RedrawBoth();
    ExpectCornerUntouched();
}

}  // namespace
