// Pictures embedded in the executable at build time (the PNG files of
// resources/), looked up by their base name, e.g. "AppIcon" or "SpeedRemote240px".
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <string>
#include <vector>

// The raw PNG bytes of a picture, or nullptr (and size 0) when there is none by that name.
const unsigned char* ResourceData(const std::string& name, std::size_t* size);

// The names of every embedded picture, in name order.
std::vector<std::string> ResourceNames();

// The picture decoded; an invalid image or bitmap (IsOk() false) when the name is
// unknown or the bytes do not decode. Registers the PNG handler when needed.
wxImage LoadResourceImage(const std::string& name);
wxBitmap LoadResourceBitmap(const std::string& name);
wxIcon LoadResourceIcon(const std::string& name);
