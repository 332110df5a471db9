// The speed curve of one motor: a parabola through (left, minimum speed),
// (middle, midpoint speed) and (right, maximum speed), with three round handles
// the user drags up and down. The widget keeps the three values in order and
// tells its owner after every mouse event.
#pragma once

#include <wx/dc.h>
#include <wx/window.h>

// Whoever shows the three values elsewhere (the main window's speed fields).
class SpeedCurveOwner {
  public:
    virtual ~SpeedCurveOwner() = default;
    virtual void OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) = 0;
};

struct CurveHandle {
    enum State { Idle = 0, Hover = 1, Dragging = 2 };

    unsigned value = 0;  // 0..255
    wxPoint centre;      // where the last drawing put it
    int state = Idle;
    int radius = 5;
    int height = 1;  // client height at the last drawing

    bool Hit(int x, int y) const;
    // One mouse event: hover on entering the handle's box, drag while the button is
    // down, and while dragging follow the pointer's height (0 at the bottom, 255 at the top).
    void MouseStep(bool buttonDown, int mouseX, int mouseY);
};

class SpeedCurve : public wxWindow {
  public:
    SpeedCurve(wxWindow* parent, SpeedCurveOwner* owner);

    // Dragged with the mouse; the keyboard sets the same values in the speed
    // fields beside it, and Tab passes the curve by.
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // Shows these values as they are: nothing is corrected and the owner is not told.
    void SetValues(unsigned low, unsigned mid, unsigned high);
    unsigned GetLow() const { return m_low.value; }
    // Its points as assistive technologies read them.
    wxString GetAccessibleValue() const;
    unsigned GetMid() const { return m_mid.value; }
    unsigned GetHigh() const { return m_high.value; }
    const CurveHandle& LowHandle() const { return m_low; }
    const CurveHandle& MidHandle() const { return m_mid; }
    const CurveHandle& HighHandle() const { return m_high; }

    void Redraw();
    // Draws the curve and handles as they would look at `size` (and places the handles).
    void Draw(wxDC& dc, const wxSize& size);
    // Puts the handles where a drawing at `size` puts them, without drawing.
    void PlaceHandles(const wxSize& size);

    // Keeps maximum >= 2, minimum at least 2 below maximum and the midpoint between
    // the quarter points of the minimum..maximum range.
    static void Constrain(unsigned& low, unsigned& mid, unsigned& high);
    // The curve's value at horizontal position m (0..256).
    static double CurveValue(unsigned low, unsigned mid, unsigned high, double m);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void UpdateFromMouse();

    CurveHandle m_low;
    CurveHandle m_mid;
    CurveHandle m_high;
    bool m_buttonDown = false;
    int m_mouseX = 0;
    int m_mouseY = 0;
    SpeedCurveOwner* m_owner;
};
