/*
 * Turns an archive into a graph of notes and such a graph back into an archive, so that what was
 * decoded can be encoded again. The allow list ties the class name to the factory, which reads
 * each field under the key the encoder uses for it, so the keys on both sides must change
 * together. Mixed lists are held as decoded items and converted just before they are written.
 */
#pragma once
// The archivable class the keyed-archive fuzz target decodes: one member of
// every kind a reader handles, so that each reader sees hostile input.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

namespace sx::fuzz {

// Decoded items back into items to encode; objects are borrowed from the
// decoded graph, which outlives the archiver.
inline EncodeItem::List toEncodeItems(const std::vector<DecodedItem>& items) {
    EncodeItem::List out;
    out.reserve(items.size());
    for (const DecodedItem& item : items) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Objects become raw pointers that own nothing, and a null one stays null. Nested
                // lists recurse, so [1, [2, 3]] keeps its shape and the stack depth follows the
                // nesting.
                if constexpr (std::is_same_v<T, std::shared_ptr<Archivable>>)
                    out.emplace_back(static_cast<const Archivable*>(v.get()));
                else if constexpr (std::is_same_v<T, DecodedItem::List>)
                    out.emplace_back(toEncodeItems(v));
                else
                    out.emplace_back(v);
            },
            item.value);
    }
    return out;
}

class FuzzNote : public Archivable {
public:
    int32_t number = 0;
    int64_t count = 0;
    float scale = 0;
    double ratio = 0;
    bool flag = false;
    std::optional<std::string> title;
    std::optional<Bytes> payload;
    Point anchor;
    std::shared_ptr<FuzzNote> next;
    std::optional<std::vector<DecodedItem>> items;
    std::optional<std::vector<std::shared_ptr<FuzzNote>>> notes;

    static constexpr const char* kClassName = "SXFuzzNote";

    std::string archiveClassName() const override { return kClassName; }

    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt32(number, "number");
        c.encodeInt64(count, "count");
        c.encodeFloat(scale, "scale");
        c.encodeDouble(ratio, "ratio");
        c.encodeBool(flag, "flag");
        // An unset optional writes no key, while a set but empty string is still encoded.
        if (title) c.encodeString(*title, "title");
        if (payload) c.encodeData(*payload, "payload");
        c.encodePoint(anchor, "anchor");
        c.encodeObject(next.get(), "next");
        if (items) c.encodeArray(toEncodeItems(*items), "items");
        if (notes) {
            EncodeItem::List list;
            // A null entry is added as a null pointer rather than skipped, so the later notes keep
            // their positions.
            for (const auto& n : *notes) list.emplace_back(static_cast<const Archivable*>(n.get()));
            c.encodeArray(list, "notes");
        }
    }

    static std::shared_ptr<Archivable> make(KeyedUnarchiver& c) {
        auto n = std::make_shared<FuzzNote>();
        n->number = c.decodeInt32("number");
        n->count = c.decodeInt64("count");
        n->scale = c.decodeFloat("scale");
        n->ratio = c.decodeDouble("ratio");
        n->flag = c.decodeBool("flag");
        n->title = c.decodeString("title");
        n->payload = c.decodeData("payload");
        n->anchor = c.decodePoint("anchor");
        n->next = c.decodeObject<FuzzNote>("next");
        n->items = c.decodeArray("items");
        n->notes = c.decodeArrayOf<FuzzNote>("notes");
        // The encoder above never writes this key. Its presence alone triggers the error, whatever
        // its value, after all fields are read; the note is still returned and the failure goes
        // through the coder.
        if (c.containsValue("broken")) c.failWithError(Error("SXFuzzNote", 1, "marked broken"));
        return n;
    }

    static std::vector<ArchiveClass> allowList() { return {{kClassName, &FuzzNote::make}}; }
};

}  // namespace sx::fuzz
