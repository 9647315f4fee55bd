/*
 * Turns a PropertyValue tree into an XML property list and back. Encoding walks the tree
 * recursively and streams elements into a byte buffer, which is dropped when some value has no XML
 * form. Decoding first checks the raw bytes, then pulls tokens through one stream reader whose
 * position the parsing helpers share. Each helper expects the stream on a certain token and leaves
 * it on another, so their order of calls matters: a value is entered on its start element and left
 * on its own end element.
 */
#include "platform/XmlPropertyList.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>
#include <cstring>

namespace sx {
namespace {

const char* const kDocType =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// Rounds down to the whole second, because the format written here has no fractions. floor() also
// holds before 1970: -0.5 becomes -1 and prints 1969-12-31T23:59:59Z, where a plain cast would
// give 1970-01-01T00:00:00Z.
std::string isoDate(Date d) {
    const auto seconds = static_cast<long long>(std::floor(d.unixSeconds()));
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Writes one value and, through recursion, what it contains. False comes up from any depth at the
// first value without an XML form; the output then stops in the middle of open elements, so the
// caller must throw it away.
bool writeValue(QXmlStreamWriter& w, const PropertyValue& v) {
    using K = PropertyValue::Kind;
    switch (v.kind()) {
        case K::Boolean:
            w.writeEmptyElement(*v.asBool() ? "true" : "false");
            return true;
        case K::Integer:
            w.writeTextElement("integer", QString::number(*v.asInteger()));
            return true;
        case K::Unsigned:
            w.writeTextElement("integer", QString::number(*v.asUnsigned()));
            return true;
        case K::Real:
            // Seventeen significant digits are enough to read back the same double. The price is
            // longer text: 0.1 is written as 0.10000000000000001.
            w.writeTextElement("real", QString::number(*v.asReal(), 'g', 17));
            return true;
        case K::String:
            w.writeTextElement("string", QString::fromStdString(*v.asString()));
            return true;
        case K::Data: {
            const Bytes& d = *v.asData();
            const QByteArray raw(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
            w.writeTextElement("data", QString::fromLatin1(raw.toBase64()));
            return true;
        }
        case K::Date:
            w.writeTextElement("date", QString::fromStdString(isoDate(*v.asDate())));
            return true;
        case K::Array:
            w.writeStartElement("array");
            for (const auto& item : *v.asArray())
                if (!writeValue(w, item)) return false;
            w.writeEndElement();
            return true;
        case K::Dictionary:
            w.writeStartElement("dict");
            // Key and value are written as neighbours with nothing tying them together but their
            // order, which is what the reader relies on to pair them.
            for (const auto& [key, item] : *v.asDictionary()) {
                w.writeTextElement("key", QString::fromStdString(key));
                if (!writeValue(w, item)) return false;
            }
            w.writeEndElement();
            return true;
        case K::Null:
        case K::Uid:
            return false;
    }
    return false;
}

// A recursive-descent parser for a single document. Neither the stream nor the element count is
// ever reset, so a Reader serves one call of document().
class Reader {
public:
    Reader(const QByteArray& bytes, const PropertyListLimits& limits)
        : xml_(bytes), limits_(limits) {}

    std::optional<PropertyValue> document() {
        if (!nextStart()) return fail("no top element");
        if (xml_.name() != u"plist") return fail("the top element is not <plist>");
        if (!nextStart()) return fail("an empty <plist>");
        auto value = readValue(1);
        if (!value) return std::nullopt;
        // </plist>, then nothing but the end of the document.
        if (!nextEnd("plist")) return fail("more than one value in <plist>");
        // Reads on to the end although the value is complete, so that faults after </plist> still
        // refuse the document. isWhitespace() is false for a start element too, so both kinds of
        // token fail here; comments pass.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Characters)
                if (!xml_.isWhitespace()) return fail("text after </plist>");
        }
        // atEnd() is also true after a parse error, so leaving the loop does not prove a
        // well-formed end. This test tells the two apart before the value is handed out.
        if (xml_.hasError()) return fail(xml_.errorString().toStdString());
        return value;
    }

    std::string why;

private:
    // Keeps the first reason given, so a later and more general one cannot replace it. The empty
    // result lets a caller refuse in a single return statement.
    std::optional<PropertyValue> fail(std::string text) {
        if (why.empty()) why = std::move(text);
        return std::nullopt;
    }

    // Moves to the next start element, skipping whitespace and comments;
    // false at anything else.
    bool nextStart() {
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement) return true;
            if (token == QXmlStreamReader::EntityReference) return false;
            if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) return false;
            // An end element before any start means that something is absent, such as the value in
            // <plist></plist> or the one after the last <key> of a <dict>.
            if (token == QXmlStreamReader::EndElement) return false;
        }
        return false;
    }

    // Moves to the next end element, allowing only whitespace and comments on the way. <true>
    // </true> therefore passes, while <true>x</true> does not.
    bool nextEnd(const char* name) {
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::EndElement) return xml_.name() == QLatin1String(name);
            if (token == QXmlStreamReader::Comment) continue;
            if (token == QXmlStreamReader::Characters && xml_.isWhitespace()) continue;
            return false;
        }
        return false;
    }

    // Inside a container: true with the next member's start element, false at
    // the container's end (ended set) or anything else.
    bool nextMember(bool* ended) {
        *ended = false;
        // Both a normal close and bad content stop the caller's loop with false, so the caller has
        // to look at ended afterwards to tell them apart.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement) return true;
            // This can only be the container's own end, because readValue() has already consumed
            // the end element of the member before.
            if (token == QXmlStreamReader::EndElement) {
                *ended = true;
                return false;
            }
            if (token == QXmlStreamReader::Comment) continue;
            if (token == QXmlStreamReader::Characters && xml_.isWhitespace()) continue;
            return false;
        }
        return false;
    }

    // Needs the stream on a start element and leaves it on the matching end. A child element
    // counts as an error. An empty element gives an empty string, which is a value and not a
    // failure.
    std::optional<QString> leafText() {
        const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) return std::nullopt;
        return text;
    }

    // A limit of 3 lets the third element pass and refuses the fourth. Keys count as well, so a
    // <dict> with one pair uses up three.
    bool count() { return ++elements_ <= limits_.maxElements; }

    // The top value has depth 1 and members have one more than their container. With maxDepth 2 an
    // array may hold an array, but that inner one must be empty. The limit also bounds the
    // recursion, and so the stack.
    std::optional<PropertyValue> readValue(size_t depth) {
        if (depth > limits_.maxDepth) return fail("nested too deep");
        if (!count()) return fail("too many values");
        // A copy, since name() gives a view that does not outlast the next read, and the name is
        // needed again after the content is read.
        const QString name = xml_.name().toString();
        if (name == "true" || name == "false") {
            if (!nextEnd(name == "true" ? "true" : "false"))
                return fail("text inside <" + name.toStdString() + ">");
            return PropertyValue(name == "true");
        }
        if (name == "integer") {
            const auto text = leafText();
            if (!text) return fail("a bad <integer>");
            const std::string s = text->trimmed().toStdString();
            int64_t i = 0;
            // from_chars stops at the first character it cannot use, so the end pointer must be
            // checked too: "12abc" would otherwise read as 12.
            auto r = std::from_chars(s.data(), s.data() + s.size(), i);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty())
                return PropertyValue(static_cast<long long>(i));
            // Second try for numbers above the signed range: 9223372036854775808 fails as int64_t
            // and fits here. A number below the signed range fails both times, since the unsigned
            // form takes no minus sign.
            uint64_t u = 0;
            r = std::from_chars(s.data(), s.data() + s.size(), u);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty())
                return PropertyValue(static_cast<unsigned long long>(u));
            return fail("the integer \"" + s.substr(0, 32) + "\" is out of range or not a number");
        }
        if (name == "real") {
            const auto text = leafText();
            bool ok = false;
            const double d = text ? text->trimmed().toDouble(&ok) : 0;
            if (!ok) return fail("a bad <real>");
            return PropertyValue(d);
        }
        if (name == "string") {
            const auto text = leafText();
            if (!text) return fail("a bad <string>");
            // Not trimmed, unlike the numbers and dates, because spaces in a string belong to its
            // value.
            return PropertyValue(text->toStdString());
        }
        if (name == "data") {
            const auto text = leafText();
            if (!text) return fail("a bad <data>");
            QByteArray compact = text->toLatin1();
            // Base64 text may be indented and broken over lines. The strict decoding below stops
            // at any foreign character, so the whitespace has to go first.
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            const auto decoded =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return fail("<data> that is not base64");
            const QByteArray& raw = decoded.decoded;
            return PropertyValue(Bytes(raw.begin(), raw.end()));
        }
        if (name == "date") {
            const auto text = leafText();
            if (!text) return fail("a bad <date>");
            std::tm tm{};
            const std::string s = text->trimmed().toStdString();
            const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
            // strptime() returns where it stopped. Null means that the pattern did not match, and
            // a character left over means trailing text; both are refused.
            if (!end || *end) return fail("a bad <date>");
            // timegm() reads the fields as UTC, as the Z demands; mktime() would shift the date by
            // the local time zone.
            return PropertyValue(Date::fromUnixSeconds(double(timegm(&tm))));
        }
        if (name == "array") {
            PropertyValue::Array items;
            bool ended = false;
            while (nextMember(&ended)) {
                auto item = readValue(depth + 1);
                // The nested call has already recorded the reason, so it is passed up as it is.
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            if (!ended) return fail("a bad <array>");
            return PropertyValue(std::move(items));
        }
        if (name == "dict") {
            PropertyValue::Dictionary members;
            bool ended = false;
            while (nextMember(&ended)) {
                if (xml_.name() != u"key") return fail("a <dict> member without its <key>");
                const auto key = leafText();
                // leafText() ends on </key>, from where nextStart() moves on to the value's start
                // element.
                if (!key || !count()) return fail("a bad <key>");
                if (!nextStart()) return fail("a <key> without its value");
                auto item = readValue(depth + 1);
                if (!item) return std::nullopt;
                // When a key comes twice the later value wins; both still count against the limit.
                members.insert_or_assign(key->toStdString(), std::move(*item));
            }
            if (!ended) return fail("a bad <dict>");
            return PropertyValue(std::move(members));
        }
        return fail("the element <" + name.toStdString().substr(0, 32) + "> is no value");
    }

    QXmlStreamReader xml_;
    // Held by reference, so the limits must outlive the Reader. A default argument does, as it
    // lives until the end of the decoding call.
    const PropertyListLimits& limits_;
    size_t elements_ = 0;
};

}  // namespace

// Gives empty bytes when writeValue() fails, even though the header and part of the tree are in
// the buffer by then.
Bytes encodeXmlPropertyList(const PropertyValue& value) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1);  // tabs, as the format's other writers indent
    w.writeStartDocument();
    w.writeDTD(kDocType);
    w.writeStartElement("plist");
    w.writeAttribute("version", "1.0");
    if (!writeValue(w, value)) return {};
    w.writeEndElement();
    w.writeEndDocument();
    return Bytes(out.begin(), out.end());
}

// The checks run from cheap to costly: size, then entity declarations, then the parse. *why is
// written only on refusal and keeps its old content on success.
std::optional<PropertyValue> decodeXmlPropertyList(std::span<const uint8_t> bytes,
                                                   const PropertyListLimits& limits,
                                                   std::string* why) {
    const auto refuse = [&](std::string text) -> std::optional<PropertyValue> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (bytes.size() > limits.maxBytes)
        return refuse("the document has " + std::to_string(bytes.size()) + " bytes (at most " +
                      std::to_string(limits.maxBytes) + ")");
    // A document type with an internal subset is where entities would be
    // declared; property lists have none.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // This searches the whole raw text, so the same characters inside a comment or a CDATA section
    // are refused too. A string that spells them with &lt; passes.
    if (text.find("<!ENTITY") != std::string_view::npos)
        return refuse("the document declares entities");
    const QByteArray data(text.data(), qsizetype(text.size()));
    Reader reader(data, limits);
    auto value = reader.document();
    if (!value) return refuse(reader.why.empty() ? "not a property list" : reader.why);
    return value;
}

}  // namespace sx
