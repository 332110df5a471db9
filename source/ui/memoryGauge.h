// Self-drawn bars showing how a Zolt's flash memory is used.
//
// MemoryGauge: one pending file against the memory already taken (blue), green
// when it fits and red when it does not. MultiMemoryGauge: every file as a
// coloured, labelled segment, the selected one highlighted. Both only display.
#pragma once

#include <wx/dc.h>
#include <wx/window.h>

#include <cstdint>
#include <vector>

class MemoryGauge : public wxWindow {
  public:
    MemoryGauge(wxWindow* parent, uint32_t total, uint32_t used);

    // Only a display: the keyboard passes it by.
    bool AcceptsFocus() const override { return false; }

    void SetRequired(uint32_t bytes) { m_required = bytes; }
    uint32_t GetRequired() const { return m_required; }
    uint32_t GetTotal() const { return m_total; }
    uint32_t GetUsed() const { return m_used; }

    // Draws at once into the window.
    void Redraw();
    // Draws the gauge as it would look at `size` (the paint handler and Redraw use this).
    void Draw(wxDC& dc, const wxSize& size) const;
    // "Used: ...     Available: ..." counting the pending file as used.
    wxString GetUsageText() const;
    // What assistive technologies read as the gauge's value ("Used 106 kB of
    // 16.8 MB"; the multiple gauge adds the highlighted file and its size).
    wxString GetAccessibleValue() const;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    uint32_t m_total;
    uint32_t m_used;
    uint32_t m_required = 0;
};

struct GaugeSegment {
    int32_t size = 0;  // bytes
    wxColour colour;   // set by the gauge when it draws
    wxString label;
};

class MultiMemoryGauge : public wxWindow {
  public:
    explicit MultiMemoryGauge(wxWindow* parent);

    // Only a display: the keyboard passes it by.
    bool AcceptsFocus() const override { return false; }

    void Clear() { m_segments.clear(); }
    // Inserts a copy before position `index`; an index outside 0..count drops the segment.
    void InsertSegment(const GaugeSegment& segment, int index);
    void SetTotal(int32_t bytes) { m_total = bytes; }
    void SetHighlighted(int index) { m_highlighted = index; }

    int32_t GetTotal() const { return m_total; }
    int GetHighlighted() const { return m_highlighted; }
    const std::vector<GaugeSegment>& GetSegments() const { return m_segments; }

    void Redraw();
    // Draws the gauge as it would look at `size`. Like a paint, this raises the total
    // to the sum of the segments when they exceed it, and colours the segments.
    void Draw(wxDC& dc, const wxSize& size);
    // "Used: ...     Available: ..." with every segment counted as used.
    wxString GetUsageText() const;
    // What assistive technologies read as the gauge's value ("Used 106 kB of
    // 16.8 MB"; the multiple gauge adds the highlighted file and its size).
    wxString GetAccessibleValue() const;

    // The colour of the segment at `position` (the palette repeats every 9).
    static wxColour SegmentColour(size_t position);
    // The label as it fits a segment `width` pixels wide in the dc's font: whole,
    // shortened with "...", or empty when fewer than 2 characters would remain.
    static wxString FitLabel(const wxDC& dc, const wxString& label, int width);
    // The font the segment labels are drawn in.
    static wxFont LabelFont();

  private:
    // What every drawing settles first: the total raised to the segments' sum when
    // they exceed it, and each segment's colour.
    void Prepare();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<GaugeSegment> m_segments;
    int32_t m_total = 0;
    int m_highlighted = -1;
};
