/*
 * Draws a parabola through three draggable handles and turns mouse events into new values. The
 * mouse handlers record pointer and button in shared members, then UpdateFromMouse steps the
 * handles, constrains the three values, redraws and notifies the owner. Drawing also feeds back
 * into input: PlaceHandles stores the centres and the height that the next mouse step needs for
 * its hit test and for turning a row into a value.
 */
#include "ui/speedCurve.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "ui/accessible.h"
#include "ui/onScreen.h"

namespace {

int Nearest(double x) {
    return static_cast<int>(std::lround(x));
}

wxPen HandlePen(int state) {
    switch (state) {
        case CurveHandle::Hover:
            return wxPen(wxColour(48, 128, 240), 3, wxPENSTYLE_SOLID);
        case CurveHandle::Dragging:
            return wxPen(wxColour(17, 17, 17), 3, wxPENSTYLE_SOLID);
        default:
            return wxPen(wxColour(153, 153, 153), 1, wxPENSTYLE_SOLID);
    }
}

}  // namespace

// A half-open box of 20 by 20 pixels, larger than the drawn circle of radius 5: a centre at x =
// 100 is hit from 90 to 109.
bool CurveHandle::Hit(int x, int y) const {
    return x >= centre.x - 10 && x < centre.x + 10 && y >= centre.y - 10 && y < centre.y + 10;
}

void CurveHandle::MouseStep(bool buttonDown, int mouseX, int mouseY) {
    const bool hit = Hit(mouseX, mouseY);
    switch (state) {
        case Idle:
            // There is one transition per event, so a press on an idle handle gives Hover, and the
            // next event with the button still down starts the drag.
            if (hit) state = Hover;
            break;
        case Hover:
            if (!hit) {
                state = Idle;
                if (buttonDown) state = Dragging;
            } else if (buttonDown) {
                state = Dragging;
            }
            break;
        case Dragging:
            if (!buttonDown) {
                state = hit ? Hover : Idle;
            } else {
                // Rows grow downwards, so the height is flipped: with height 256, row 64 gives 192
                // * 255 / 256 = 191.25, cut to 191. Row -20 gives 274, which the clamp brings to
                // 255.
                const double v = std::trunc((height - mouseY) * 255.0 / height);
                value = static_cast<unsigned>(std::clamp(v, 0.0, 255.0));
            }
            break;
    }
}

SpeedCurve::SpeedCurve(wxWindow* parent, SpeedCurveOwner* owner)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxS("panel")), m_owner(owner) {
    m_low.value = 0;
    m_mid.value = 128;
    m_high.value = 255;
    SetMinSize(wxSize(256, 256));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SpeedCurve::OnPaint, this);
    Bind(wxEVT_SIZE, &SpeedCurve::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &SpeedCurve::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &SpeedCurve::OnLeftUp, this);
    Bind(wxEVT_MOTION, &SpeedCurve::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &SpeedCurve::OnCaptureLost, this);
    // A display: no focus stop, and not told to assistive technologies as one
    // (the toolkit lets every window take the focus).
    SetCanFocus(false);
    Accessible::SetName(this, wxS("Speed curve"));
    Accessible::SetDescription(this, GetAccessibleValue());
}

wxString SpeedCurve::GetAccessibleValue() const {
    return wxString::Format("Minimum speed %u, midpoint speed %u, maximum speed %u", m_low.value, m_mid.value,
                            m_high.value);
}

void SpeedCurve::SetValues(unsigned low, unsigned mid, unsigned high) {
    m_low.value = low;
    m_mid.value = mid;
    m_high.value = high;
    Redraw();
}

// Lagrange interpolation through m = 0, 128 and 256: at each of these, two terms vanish and the
// third yields exactly its own value. For 0, 128, 255 at m = 64 the terms are 0, 96 and -31.875,
// giving 64.125.
double SpeedCurve::CurveValue(unsigned low, unsigned mid, unsigned high, double m) {
    return low * (m - 128) * (m - 256) / 32768.0 + mid * m * (256 - m) / 16384.0 +
           high * m * (m - 128) / 32768.0;
}

void SpeedCurve::Draw(wxDC& dc, const wxSize& size) {
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    auto rowOf = [h](unsigned v) { return h - v * static_cast<double>(h) / 255.0; };

    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, w, h);

    wxPoint previous(0, Nearest(rowOf(m_low.value)));
    // m stops at 255, just short of the right edge at 256. The first segment has no length, as
    // `previous` starts at the point for m = 0.
    for (int m = 0; m <= 255; m += 5) {
        const double f = CurveValue(m_low.value, m_mid.value, m_high.value, m);
        const wxPoint point(Nearest(w * m / 256.0), Nearest(h - h * f / 255.0));
        dc.DrawLine(previous, point);
        previous = point;
    }

    PlaceHandles(size);
    for (CurveHandle* handle : {&m_low, &m_mid, &m_high}) {
        dc.SetPen(HandlePen(handle->state));
        dc.DrawEllipse(handle->centre.x - handle->radius, handle->centre.y - handle->radius,
                       2 * handle->radius, 2 * handle->radius);
    }
}

void SpeedCurve::PlaceHandles(const wxSize& size) {
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    auto rowOf = [h](unsigned v) { return h - v * static_cast<double>(h) / 255.0; };
    m_low.centre = wxPoint(0, static_cast<int>(rowOf(m_low.value)));
    m_mid.centre = wxPoint(w / 2, static_cast<int>(rowOf(m_mid.value)));
    m_high.centre = wxPoint(w, static_cast<int>(rowOf(m_high.value)));
    for (CurveHandle* handle : {&m_low, &m_mid, &m_high}) handle->height = h;
}

void SpeedCurve::Redraw() {
    Accessible::SetDescription(this, GetAccessibleValue());
    // A client drawing context of a window that is not on screen (its page not yet
    // shown) draws onto the screen's top-left corner on GTK. Off screen there is
    // nothing to draw; the handles still move to their places, and the paint
    // that shows the window draws the rest.
    if (!IsDrawableOnScreen(this)) {
        PlaceHandles(GetClientSize());
        return;
    }
    wxClientDC dc(this);
    Draw(dc, GetClientSize());
}

void SpeedCurve::Constrain(unsigned& lowValue, unsigned& midValue, unsigned& highValue) {
    // Doubles let high - low go negative; in unsigned arithmetic a minimum above the maximum would
    // wrap to a huge range. Values 100, 110, 50 become 48, 49, 50, while 100, 110, 200 has quarter
    // points 125 and 175, so its midpoint moves to 125.
    double low = lowValue, mid = midValue, high = highValue;
    if (high < 2) high = 2;
    if (high > 255) high = 255;
    if (high - low < 2) {
        low = high - 2;
        mid = high - 1;
    }
    const double q1 = low + (high - low) * 0.25;
    const double q3 = low + (high - low) * 0.75;
    if (mid > q3) mid = q3;
    if (q1 > mid) mid = q1;
    lowValue = static_cast<unsigned>(low);
    midValue = static_cast<unsigned>(mid);
    highValue = static_cast<unsigned>(high);
}

void SpeedCurve::UpdateFromMouse() {
    // Every handle sees the same event, and constraining follows, so dragging one end can push the
    // other values along. The owner is told last and gets the corrected values.
    for (CurveHandle* handle : {&m_low, &m_mid, &m_high}) handle->MouseStep(m_buttonDown, m_mouseX, m_mouseY);
    Constrain(m_low.value, m_mid.value, m_high.value);
    Redraw();
    if (m_owner) m_owner->OnSpeedCurveChanged(m_low.value, m_mid.value, m_high.value);
}

void SpeedCurve::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Draw(dc, GetClientSize());
}

void SpeedCurve::OnSize(wxSizeEvent& event) {
    Refresh(false);
    event.Skip();
}

// Mouse positions are in window coordinates; while the mouse is captured they go
// beyond the window's edges, which clamps a dragged value to 0 or 255.
void SpeedCurve::OnLeftDown(wxMouseEvent& event) {
    m_buttonDown = true;
    m_mouseX = event.GetX();
    m_mouseY = event.GetY();
    event.Skip();
    UpdateFromMouse();
    if (!HasCapture()) CaptureMouse();
}

void SpeedCurve::OnLeftUp(wxMouseEvent& event) {
    // Releasing without holding the capture is an error in the toolkit, and it may have been lost
    // before this event.
    if (m_buttonDown && HasCapture()) ReleaseMouse();
    m_buttonDown = false;
    m_mouseX = event.GetX();
    m_mouseY = event.GetY();
    event.Skip();
    UpdateFromMouse();
}

void SpeedCurve::OnMotion(wxMouseEvent& event) {
    m_mouseX = event.GetX();
    m_mouseY = event.GetY();
    UpdateFromMouse();
}

void SpeedCurve::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The button-up may not arrive here once the capture is gone, so the drag ends now at the last
    // known position. The capture must not be released again.
    m_buttonDown = false;
    UpdateFromMouse();
}
