// The Zolt models the application knows by product code.
#pragma once

#include <cstdint>

#include "model/fileRecord.h"

// Models without motor outputs and without audio.
bool IsLightOnlyModel(int productCode);

// A known hardware model.
struct ProductInfo {
    int productCode;
    const wchar_t* name;
    uint32_t fileCapacity;
};

// The models the application knows by code, or null.
const ProductInfo* FindProduct(int productCode);
// All known models, in the order of the offline presets.
const ProductInfo* KnownProducts(int& count);

constexpr uint32_t LargestFileCapacity = 16773120;
static_assert(LargestFileCapacity == MaxFileSize);
