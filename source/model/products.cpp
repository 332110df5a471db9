/*
 * Looks up hardware models in one fixed table by linear scan, giving null for an unlisted code,
 * while the light-only test stands apart and also accepts 0x1701, which has no entry.
 */
#include "model/products.h"

#include <iterator>

namespace {

constexpr ProductInfo Products[] = {
    {0xA216, L"Qel Zolt 16 MB", 16773120},
    {0x2208, L"Qel Zolt IR 8 MB", 8384512},
    {0x2701, L"Qel Mini", 4190208},
};

}  // namespace

bool IsLightOnlyModel(int productCode) {
    return productCode == 0x1701 || productCode == 0x2701;
}

const ProductInfo* FindProduct(int productCode) {
    for (const ProductInfo& p : Products)
        if (p.productCode == productCode) return &p;
    return nullptr;
}

const ProductInfo* KnownProducts(int& count) {
    count = static_cast<int>(std::size(Products));
    return Products;
}
