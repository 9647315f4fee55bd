/*
 * Decodes a keyed archive once, in the constructor, and then answers questions about it by walking
 * from root() through the object table, resolving each reference with at(). The results of root(),
 * at() and elements() point into the property list the view owns, so the view must outlive them.
 * Archives or references that can't be followed raise std::runtime_error. Two free functions make
 * small test pictures and compare them whatever their pixel format.
 */
#pragma once
// Shared by the object-model tests: a look inside keyed archives at the
// property-list level, and small pictures.

#include <QColor>
#include <QImage>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/BinaryPropertyList.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyValue.h"

namespace sx::test {

// The decoded property list of an archive, with its references followed.
class ArchiveView {
public:
    explicit ArchiveView(const Bytes& archive) {
        auto plist = decodeBinaryPropertyList(archive);
        // objects() and root() dereference what find() gives for these two keys, so their presence
        // is settled here.
        if (!plist || !plist->find("$objects") || !plist->find("$top"))
            throw std::runtime_error("not a keyed archive");
        plist_ = std::move(*plist);
    }

    const PropertyValue::Array& objects() const { return *plist_.find("$objects")->asArray(); }
    // A reference is an index into the object table: with 3 objects, 2 is the last that resolves
    // and 3 throws.
    const PropertyValue& at(const PropertyValue& ref) const {
        auto uid = ref.asUid();
        if (!uid || uid->value >= objects().size()) throw std::runtime_error("not a reference");
        return objects()[uid->value];
    }
    const PropertyValue& root() const { return at(*plist_.find("$top")->find("root")); }
    // The class is itself a reference, to an entry that holds the name. An object without "$class"
    // gives an empty string.
    std::string className(const PropertyValue& object) const {
        const PropertyValue* cls = object.find("$class");
        return cls ? *at(*cls).find("$classname")->asString() : std::string();
    }
    // Member keys of an object, "$class" left out.
    static std::set<std::string> keys(const PropertyValue& object) {
        std::set<std::string> out;
        for (const auto& [key, value] : *object.asDictionary())
            if (key != "$class") out.insert(key);
        return out;
    }

    // The member's kind, as the archive's readers see it.
    enum class Kind { Int32, Float32, Boolean, String, Nil, PointArray, Array, Object, Other };
    // The key must be present, since the result of find() is dereferenced.
    Kind kindOf(const PropertyValue& object, const std::string& key) const {
        const PropertyValue& v = *object.find(key);
        switch (v.kind()) {
            case PropertyValue::Kind::Integer: {
                const int64_t i = *v.asInteger();
                // 2147483647 is still Int32; 2147483648 is Other.
                return i >= INT32_MIN && i <= INT32_MAX ? Kind::Int32 : Kind::Other;
            }
            case PropertyValue::Kind::Real:
                return v.isSinglePrecision() ? Kind::Float32 : Kind::Other;
            case PropertyValue::Kind::Boolean:
                return Kind::Boolean;
            case PropertyValue::Kind::Uid:
                break;
            default:
                return Kind::Other;
        }
        // Entry 0 of a keyed archive is the "$null" string, so this must come before the string
        // test or nil would count as String.
        if (v.asUid()->value == 0) return Kind::Nil;
        const PropertyValue& target = at(v);
        if (target.asString()) return Kind::String;
        if (className(target) == "NSArray") {
            // One element of another class makes it a plain Array; an empty array counts as
            // PointArray.
            for (const PropertyValue& ref : *target.find("NS.objects")->asArray())
                if (className(at(ref)) != "NSValue") return Kind::Array;
            return Kind::PointArray;
        }
        return target.find("$class") ? Kind::Object : Kind::Other;
    }
    // The elements of an array member.
    std::vector<const PropertyValue*> elements(const PropertyValue& object,
                                               const std::string& key) const {
        std::vector<const PropertyValue*> out;
        for (const PropertyValue& ref : *at(*object.find(key)).find("NS.objects")->asArray())
            out.push_back(&at(ref));
        return out;
    }

private:
    PropertyValue plist_;
};

// A picture with distinct pixels, so that a mix-up shows.
inline QImage patternImage(int w, int h, int seed = 0) {
    // With seed 0, pixel (3, 2) is (120, 80, 0). Colours repeat after 32 columns or rows, as 32 *
    // 40 is a multiple of 256.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(
                x, y,
                QColor((x * 40 + seed) % 256, (y * 40 + seed * 7) % 256, (seed * 13) % 256, 255));
    return image;
}

// A null picture equals nothing, not even another null one, so two failed decodes can't pass as a
// match.
inline bool samePixels(const QImage& a, const QImage& b) {
    return !a.isNull() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace sx::test
