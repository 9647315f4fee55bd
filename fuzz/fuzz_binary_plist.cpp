// Binary property lists from outside bytes: the reader must never crash, and
// whatever it accepts must survive a trip through the writer unchanged.

#include <cmath>
#include <cstdlib>

#include "platform/BinaryPropertyList.h"

namespace {

bool sameNumber(double x, double y) {
    return x == y || (std::isnan(x) && std::isnan(y));
}

// Like ==, except that a NaN (in a real or a date) equals another NaN.
bool sameTree(const sx::PropertyValue& a, const sx::PropertyValue& b) {
    using K = sx::PropertyValue::Kind;
    if (a.kind() != b.kind()) return false;
    if (a.kind() == K::Real)
        return a.isSinglePrecision() == b.isSinglePrecision() &&
               sameNumber(*a.asReal(), *b.asReal());
    if (a.kind() == K::Date)
        return sameNumber(a.asDate()->secondsSinceReferenceDate,
                          b.asDate()->secondsSinceReferenceDate);
    if (auto l = a.asArray()) {
        const auto& r = *b.asArray();
        if (l->size() != r.size()) return false;
        for (size_t i = 0; i < l->size(); ++i)
            if (!sameTree((*l)[i], r[i])) return false;
        return true;
    }
    if (auto l = a.asDictionary()) {
        const auto& r = *b.asDictionary();
        if (l->size() != r.size()) return false;
        for (auto i = l->begin(), j = r.begin(); i != l->end(); ++i, ++j)
            if (i->first != j->first || !sameTree(i->second, j->second)) return false;
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = sx::decodeBinaryPropertyList(std::span(data, size));
    if (!value) return 0;
    sx::Bytes again = sx::encodeBinaryPropertyList(*value);
    auto back = sx::decodeBinaryPropertyList(again);
    if (!back || !sameTree(*value, *back)) std::abort();
    return 0;
}
