/*
 * Finds embedded pictures by name in a constant table and turns them into toolkit objects. Each
 * loader builds on the one before, from bytes to image to bitmap to icon, and a failure is passed
 * along as an invalid object.
 */
#include "ui/resources.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <cstring>

namespace qel::embedded {
struct Resource {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const Resource resources[];
extern const std::size_t resourceCount;
}  // namespace qel::embedded

// Exact, case-sensitive linear search. The returned pointer is into the table itself, so the
// caller must not free it; `size` may be null.
const unsigned char* ResourceData(const std::string& name, std::size_t* size) {
    using namespace qel::embedded;
    for (std::size_t i = 0; i < resourceCount; ++i) {
        if (name == resources[i].name) {
            if (size) *size = resources[i].size;
            return resources[i].data;
        }
    }
    if (size) *size = 0;
    return nullptr;
}

std::vector<std::string> ResourceNames() {
    using namespace qel::embedded;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < resourceCount; ++i) names.emplace_back(resources[i].name);
    return names;
}

wxImage LoadResourceImage(const std::string& name) {
    std::size_t size = 0;
    const unsigned char* data = ResourceData(name, &size);
    if (!data || size == 0) return wxImage();
    // wxImage takes ownership of the handler; the check avoids registering a second one on later
    // calls.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    wxImage image;
    {
        wxLogNull quiet;  // a damaged picture gives an invalid image, not a log window
        image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    }
    return image;
}

wxBitmap LoadResourceBitmap(const std::string& name) {
    wxImage image = LoadResourceImage(name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon LoadResourceIcon(const std::string& name) {
    wxIcon icon;
    wxBitmap bitmap = LoadResourceBitmap(name);
    if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
    return icon;
}
