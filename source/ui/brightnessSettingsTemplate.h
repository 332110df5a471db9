// Layout of the startup brightness dialog: an "All" slider over one slider per
// light channel (1 to 8, A, B), then OK and Cancel.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <array>

class BrightnessSettingsTemplate : public wxDialog {
  public:
    explicit BrightnessSettingsTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                                        const wxString& title = wxS("Startup Brightness Settings"),
                                        const wxPoint& pos = wxDefaultPosition,
                                        const wxSize& size = wxDefaultSize,
                                        long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    static constexpr int ChannelCount = 10;
    static constexpr int SliderMax = 100;

    wxStaticText* m_introText = nullptr;
    wxStaticText* m_allLabel = nullptr;
    wxSlider* m_allSlider = nullptr;
    // In channel order: 1 to 8, A, B.
    std::array<wxStaticText*, ChannelCount> m_channelLabels{};
    std::array<wxSlider*, ChannelCount> m_channelSliders{};
    wxStaticLine* m_line = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    // Every scroll event of the "All" slider, the thumb's tracking included.
    virtual void OnAllChanged(wxScrollEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
