/*
 * Draws two kinds of horizontal memory bar: one with a used and a required part, one divided into
 * labelled segments. In both, Draw paints the whole bar from the current members; the paint
 * handler calls it with a paint context, and Redraw calls it at once with a client context when
 * the gauge is on screen. Redraw also renews the description for screen readers, so it belongs
 * after a change of the figures. The segmented gauge runs Prepare before it draws segments, which
 * settles its total and colours.
 */
#include "ui/memoryGauge.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <cmath>

#include "base/sizeText.h"
#include "ui/accessible.h"
#include "ui/onScreen.h"

namespace {

// The frame shared by both gauges: window-coloured inside, a 1-pixel frame-coloured border.
void DrawFrame(wxDC& dc, const wxSize& size) {
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
}

// width * part / whole without overflow.
int Scale(int width, uint32_t part, uint32_t whole) {
    // The product needs 64 bits: 398 pixels * 12582912 of 16777216 bytes is 5007998976 before the
    // division, which gives 298 with the fraction dropped. `whole` must not be 0; Draw returns
    // before calling this when the total is 0.
    return static_cast<int>(static_cast<int64_t>(width) * part / whole);
}

// What a gauge shows, read out: "Used 106 kB of 16.8 MB".
wxString UsedOfTotal(int64_t used, int64_t total) {
    return wxString::Format("Used %s of %s", wxString(FormatSize(used)), wxString(FormatSize(total)));
}

}  // namespace

// --- MemoryGauge -------------------------------------------------------------------------

MemoryGauge::MemoryGauge(wxWindow* parent, uint32_t total, uint32_t used)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxS("panel")),
      m_total(total),
      m_used(used) {
    SetMinSize(wxSize(-1, 20));
    // The paint handler covers the whole client area, so the toolkit need not erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MemoryGauge::OnPaint, this);
    Bind(wxEVT_SIZE, &MemoryGauge::OnSize, this);
    // A display: no focus stop, and not told to assistive technologies as one
    // (the toolkit lets every window take the focus).
    SetCanFocus(false);
    Accessible::SetName(this, wxS("Memory use"));
    Accessible::SetDescription(this, GetAccessibleValue());
}

void MemoryGauge::Draw(wxDC& dc, const wxSize& size) const {
    DrawFrame(dc, size);
    const int innerWidth = size.GetWidth() - 2;
    const int innerHeight = size.GetHeight() - 2;
    // Without a total there is no scale, and Scale would divide by zero; the empty frame is all
    // that shows.
    if (m_total == 0) return;

    const int usedWidth = Scale(innerWidth, m_used, m_total);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 0, 255), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(1, 1, usedWidth, innerHeight);

    if (m_required != 0) {
        int requiredWidth = Scale(innerWidth, m_required, m_total);
        wxColour colour(0, 255, 0);
        // What is required fits in green, or fills all the remaining width in red. With 198 inner
        // pixels, a total of 1000 and 900 used, the blue part is 178 wide; 50 required adds 9
        // green pixels, while 200 required exceeds the total and gives 20 red ones. The sum is
        // taken in 64 bits so that it cannot wrap and look as if it fitted.
        if (static_cast<uint64_t>(m_used) + m_required > m_total) {
            requiredWidth = innerWidth - usedWidth;
            colour = wxColour(255, 0, 0);
        }
        dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
        dc.DrawRectangle(usedWidth + 1, 1, requiredWidth, innerHeight);
    }
}

void MemoryGauge::Redraw() {
    Accessible::SetDescription(this, GetAccessibleValue());
    // Off screen (a page not yet shown) a client drawing context would draw onto the
    // screen's top-left corner on GTK; the paint that shows the gauge draws it.
    if (!IsDrawableOnScreen(this)) return;
    wxClientDC dc(this);
    Draw(dc, GetClientSize());
}

// The required part counts as used here, as in GetUsageText, so the text describes the state after
// the space is taken.
wxString MemoryGauge::GetAccessibleValue() const {
    return UsedOfTotal(static_cast<int64_t>(m_used) + m_required, m_total);
}

wxString MemoryGauge::GetUsageText() const {
    return wxString(FormatUsage(m_total, static_cast<int64_t>(m_used) + m_required));
}

void MemoryGauge::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void MemoryGauge::OnSize(wxSizeEvent& event) {
    // The parts scale with the width, so the whole gauge is repainted, not just the newly
    // uncovered strip.
    Refresh(false);
    event.Skip();
}

// --- MultiMemoryGauge --------------------------------------------------------------------

MultiMemoryGauge::MultiMemoryGauge(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxS("panel")) {
    SetMinSize(wxSize(-1, 20));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MultiMemoryGauge::OnPaint, this);
    Bind(wxEVT_SIZE, &MultiMemoryGauge::OnSize, this);
    // A display: no focus stop, and not told to assistive technologies as one
    // (the toolkit lets every window take the focus).
    SetCanFocus(false);
    Accessible::SetName(this, wxS("Memory use"));
    Accessible::SetDescription(this, GetAccessibleValue());
}

// An index equal to the number of segments appends; one outside the range is ignored. Nothing is
// redrawn here, and the segment's own colour is replaced by Prepare.
void MultiMemoryGauge::InsertSegment(const GaugeSegment& segment, int index) {
    if (index < 0 || index > static_cast<int>(m_segments.size())) return;
    m_segments.insert(m_segments.begin() + index, segment);
}

// Colours go by position and repeat after nine, so position 9 looks like position 0, and inserting
// a segment shifts the colours of those after it.
wxColour MultiMemoryGauge::SegmentColour(size_t position) {
    static const unsigned char palette[9][3] = {
        {140, 188, 252}, {251, 174, 129}, {211, 158, 220}, {148, 215, 147}, {253, 158, 157},
        {254, 248, 185}, {163, 206, 205}, {252, 177, 220}, {243, 220, 190},
    };
    const unsigned char* rgb = palette[position % 9];
    return wxColour(rgb[0], rgb[1], rgb[2], 255);
}

wxFont MultiMemoryGauge::LabelFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    font.SetSymbolicSize(wxFONTSIZE_SMALL);
    return font;
}

// Shortens a label until it is narrower than the segment less 4 pixels, and gives an empty string
// if fewer than two of its characters would remain. With 6 pixels for each character and dot and a
// width of 40, "Engine" measures 36, which is not below 36; five, four and three kept characters
// measure 48, 42 and 36, so the result is "En..." at 30.
wxString MultiMemoryGauge::FitLabel(const wxDC& dc, const wxString& label, int width) {
    if (label.length() < 2) return wxString();
    wxString text = label;
    if (dc.GetTextExtent(text).GetWidth() >= width - 4) {
        size_t keep = label.length();
        for (;;) {
            --keep;
            if (keep < 2) return wxString();
            text = label.Left(keep) + wxS("...");
            if (dc.GetTextExtent(text).GetWidth() < width - 4) break;
        }
    }
    return dc.GetTextExtent(text).GetWidth() < width ? text : wxString();
}

void MultiMemoryGauge::Draw(wxDC& dc, const wxSize& size) {
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w == 0 || h == 0) return;

    dc.SetFont(LabelFont());
    DrawFrame(dc, size);
    const int innerWidth = w - 2;
    const int innerHeight = h - 2;

    // Has to come before the total and the colours are read below, as it may change both.
    Prepare();
    if (m_segments.empty() || m_total < 1) return;

    const wxColour highlightBrush = wxSystemSettings::GetColour(wxSYS_COLOUR_MENUHILIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXHIGHLIGHTTEXT);
    const wxColour normalText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    int x = 1;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const GaugeSegment& segment = m_segments[i];
        // Dividing as double avoids integer overflow, and the cast drops the fraction. Three
        // segments of 100 in a total of 300 get 66 of 200 inner pixels each, so 2 pixels stay
        // empty at the right end.
        const int width = static_cast<int>(static_cast<double>(segment.size) / m_total * innerWidth);
        const bool highlighted = static_cast<int>(i) == m_highlighted;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(highlighted ? highlightBrush : segment.colour, wxBRUSHSTYLE_SOLID));
        dc.SetTextForeground(highlighted ? highlightText : normalText);
        dc.DrawRectangle(x, 1, width, innerHeight);

        const wxString label = FitLabel(dc, segment.label, width);
        if (!label.empty()) {
            const wxSize extent = dc.GetTextExtent(label);
            dc.DrawText(label, x + (width - extent.GetWidth()) / 2,
                        1 + (innerHeight - extent.GetHeight()) / 2);
        }
        // Advancing by the truncated width keeps neighbouring segments touching.
        x += width;
    }
}

// Raises the total to the sum of the segments when they exceed it, so that the bars fit the frame:
// a total of 100 with segments of 80 and 40 becomes 120. It does not lower the total again when
// segments shrink.
void MultiMemoryGauge::Prepare() {
    int64_t sum = 0;
    for (const GaugeSegment& segment : m_segments) sum += segment.size;
    if (sum > m_total) m_total = static_cast<int32_t>(sum);
    for (size_t i = 0; i < m_segments.size(); ++i) m_segments[i].colour = SegmentColour(i);
}

void MultiMemoryGauge::Redraw() {
    Accessible::SetDescription(this, GetAccessibleValue());
    // Off screen, as for MemoryGauge: no drawing, but the total and the colours
    // are settled as a drawing settles them.
    if (!IsDrawableOnScreen(this)) {
        const wxSize size = GetClientSize();
        // The same test for an empty size as in Draw, which returns before Prepare in that case.
        if (size.GetWidth() != 0 && size.GetHeight() != 0) Prepare();
        return;
    }
    wxClientDC dc(this);
    Draw(dc, GetClientSize());
}

wxString MultiMemoryGauge::GetAccessibleValue() const {
    int64_t used = 0;
    for (const GaugeSegment& segment : m_segments) used += segment.size;
    wxString value = UsedOfTotal(used, m_total);
    // An index outside the segments, such as -1, means no highlight, and only the totals are read
    // out.
    if (m_highlighted >= 0 && m_highlighted < static_cast<int>(m_segments.size()))
        value += wxString::Format(", %s %s", m_segments[static_cast<size_t>(m_highlighted)].label,
                                  wxString(FormatSize(m_segments[static_cast<size_t>(m_highlighted)].size)));
    return value;
}

wxString MultiMemoryGauge::GetUsageText() const {
    int64_t used = 0;
    for (const GaugeSegment& segment : m_segments) used += segment.size;
    return wxString(FormatUsage(m_total, used));
}

void MultiMemoryGauge::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void MultiMemoryGauge::OnSize(wxSizeEvent& event) {
    Refresh(false);
    event.Skip();
}
