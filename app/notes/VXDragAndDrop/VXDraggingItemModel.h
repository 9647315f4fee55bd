#pragma once
// The file one dragged item stands for, and what it answers a receiver that
// asks for the item's data by type.
//
// Rules:
// - itemPath is a file URL text ("file:///..."); a plain absolute path is
//   taken as one and gets "file:" in front.
// - A receiver asking for "text/uri-list" gets the item's URL line; every
//   other type gets nothing. A receiver asking us to write the file into a
//   folder it chooses has no common form on X11, so no such type is offered.
// - An item whose file is not there answers nothing, so that no receiver is
//   handed a URL to a file that does not exist.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace sx {

class VXDraggingItemModel {
public:
    static constexpr const char* kFileURLType = "text/uri-list";

    VXDraggingItemModel() = default;
    explicit VXDraggingItemModel(std::string itemPath) : itemPath(std::move(itemPath)) {}

    std::string itemPath;

    // The item's URL; invalid when itemPath names no local file.
    QUrl fileURL() const;
    // The item's data for `type`; none for a type it does not offer or when
    // its file is not there.
    std::optional<QByteArray> provideDataForType(const QString& type) const;
};

}  // namespace sx
