// Small builders for kit tests.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kit/plainasset.h"

namespace pq::kit::test {

// A print whose components are the given values, at the given revision.
inline std::shared_ptr<ImageInfo> infoWithPrint(std::initializer_list<float> values, std::int64_t revision = 2)
{
    auto info = std::make_shared<ImageInfo>();
    std::vector<float> v(values);
    info->featurePrint = packFeaturePrint(v.data(), v.size());
    info->featurePrintRevision = revision;
    return info;
}

inline std::shared_ptr<PlainAsset> asset(const std::string& uri, double seconds,
                                         std::shared_ptr<const ImageInfo> info = nullptr)
{
    PlainAsset::Fields f;
    f.uri = uri;
    f.creationDate = Date{seconds};
    f.imageInfo = std::move(info);
    return PlainAsset::make(std::move(f));
}

// The asset `make` makes of each description, in order.
template <class Description, class Make>
AssetList assetsOf(const std::vector<Description>& descriptions, Make make)
{
    AssetList out;
    for (const auto& d : descriptions)
        out.push_back(make(d));
    return out;
}

inline std::vector<std::string> uris(const AssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace pq::kit::test
