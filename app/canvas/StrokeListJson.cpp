#include "app/canvas/StrokeListJson.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <locale.h>  // newlocale; strtod_l comes with <cstdlib>

namespace sx {
namespace {

// Iterative, so that deep nesting grows a heap stack and not the call stack;
// strings checked to be UTF-8, as JSON requires. Numbers come as their text
// (the parser still checks their form) and only coordinates are converted,
// here, correctly rounded: RapidJSON 1.1's own full-precision conversion
// counts the leading zeros of a zero significand ("0e-33"), which is
// undefined, and its fast one may be off in the last bits.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// The keys that matter, told apart by length first; no key is copied.
enum class Name : uint8_t { Other, StrokeList, Points, X, Y };

Name nameOf(const char* key, size_t length) {
    switch (length) {
        case 1:
            return key[0] == 'X' ? Name::X : key[0] == 'Y' ? Name::Y : Name::Other;
        case 6:
            return std::memcmp(key, "Points", 6) == 0 ? Name::Points : Name::Other;
        case 10:
            return std::memcmp(key, "StrokeList", 10) == 0 ? Name::StrokeList : Name::Other;
        default:
            return Name::Other;
    }
}

// The value of a JSON number when it takes one exact operation: its digits,
// read as an integer, are at most 2^53 and its power of ten is at most 22 (both
// exact as doubles), so that one multiplication or division rounds
// correctly. That is what coordinates look like; false for the rest.
bool fastDouble(const char* at, const char* end, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = *at == '-';
    if (negative) ++at;
    // Every digit goes into the integer; more than 19 may not fit (leading
    // zeros of a fraction count too: such numbers take the slow way).
    uint64_t digits = 0;
    const char* first = at;
    for (; at != end && unsigned(*at - '0') < 10; ++at) digits = digits * 10 + unsigned(*at - '0');
    ptrdiff_t count = at - first;
    int power = 0;
    if (at != end && *at == '.') {
        first = ++at;
        for (; at != end && unsigned(*at - '0') < 10; ++at)
            digits = digits * 10 + unsigned(*at - '0');
        power = -int(at - first);
        count += at - first;
    }
    if (count > 19) return false;
    if (at != end) {  // the exponent: 'e' or 'E', a sign perhaps, digits
        ++at;
        const bool down = *at == '-';
        if (*at == '-' || *at == '+') ++at;
        if (end - at > 3) return false;
        int exponent = 0;
        for (; at != end; ++at) exponent = exponent * 10 + (*at - '0');
        power += down ? -exponent : exponent;
    }
    if (digits == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (digits > (uint64_t(1) << 53) || power < -22 || power > 22) return false;
    const double d = double(digits);
    value = power < 0 ? d / kPowers[-power] : d * kPowers[power];
    if (negative) value = -value;
    return true;
}

// Receives the parse events and keeps only the points. Anything not in the
// expected places is stepped over; anything in them of the wrong kind ends
// the reading with the reason.
class StrokeListReader {
public:
    explicit StrokeListReader(const StrokePen& pen) : pen_(pen) {}

    StrokeModelList strokes;
    std::string error;
    // Counts every event, so that a stream sees how long none came.
    uint64_t events = 0;

    // Whether a whole stroke list was read.
    bool finished() const { return sawList_ && error.empty(); }

    bool Null() { return scalar(); }
    bool Bool(bool) { return scalar(); }
    bool Int(int v) { return number(double(v)); }
    bool Uint(unsigned v) { return number(double(v)); }
    bool Int64(int64_t v) { return number(double(v)); }
    bool Uint64(uint64_t v) { return number(double(v)); }
    bool Double(double v) { return number(v); }
    // Numbers come as text (kParseNumbersAsStringsFlag); the typed events
    // stay for other flags.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return atCoordinate() ? number(toDouble(text, length)) : scalar();
    }
    bool String(const char*, rapidjson::SizeType, bool) { return scalar(); }
    bool Key(const char* key, rapidjson::SizeType length, bool) {
        ++events;
        if (skipDepth_ == 0) name_ = nameOf(key, length);
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    enum class Frame : uint8_t { Root, List, Stroke, Points, Point };

    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }
    // A number the parser has checked to be JSON, correctly rounded.
    static double toDouble(const char* text, size_t length) {
        double v = 0;
        if (fastDouble(text, text + length, v)) return v;
        const auto [end, status] = std::from_chars(text, text + length, v);
        if (status == std::errc() && end == text + length) return v;
        // Out of range for from_chars: strtod gives the infinity or the
        // (sub)normal it rounds to, read in the C locale whatever the
        // program's (Qt sets the user's, where the point may be a comma).
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return strtod_l(std::string(text, length).c_str(), nullptr, c);
    }
    bool coordinate() const { return name_ == Name::X || name_ == Name::Y; }
    // The stroke (and point) being read, counted from 0.
    std::string where() const {
        std::string out = "stroke " + std::to_string(strokes.size());
        if (depth_ > 0 && frames_[depth_ - 1] == Frame::Point)
            out += ", point " + std::to_string(scratch_.size());
        return out;
    }
    bool scalar() {
        ++events;
        if (skipDepth_ > 0) return true;
        if (depth_ == 0) return fail("the document is not an object");
        switch (frames_[depth_ - 1]) {
            case Frame::Root:
                if (name_ == Name::StrokeList) return fail("\"StrokeList\" is not an array");
                return true;
            case Frame::List:
                return fail(where() + " is not an object");
            case Frame::Stroke:
                if (name_ == Name::Points) return fail(where() + ": \"Points\" is not an array");
                return true;
            case Frame::Points:
                return fail(where() + ": a point is not an object");
            case Frame::Point:
                if (coordinate()) return fail(where() + ": \"X\" and \"Y\" must be numbers");
                return true;
        }
        return true;
    }
    // Whether a value now is a point's "X" or "Y".
    bool atCoordinate() const {
        return skipDepth_ == 0 && depth_ > 0 && frames_[depth_ - 1] == Frame::Point && coordinate();
    }
    bool number(double v) {
        if (!atCoordinate()) return scalar();
        ++events;
        if (!std::isfinite(v)) return fail(where() + ": \"X\" and \"Y\" must be finite");
        if (name_ == Name::X) {
            point_.x = v;
            haveX_ = true;
        } else {
            point_.y = v;
            haveY_ = true;
        }
        return true;
    }
    bool push(Frame frame) {
        frames_[depth_++] = frame;
        return true;
    }
    // A container nobody asked for: skipped with all it holds.
    bool skip() {
        skipDepth_ = 1;
        return true;
    }
    bool open(bool object) {
        ++events;
        if (skipDepth_ > 0) {
            if (skipDepth_ + depth_ >= kMaxStrokeJsonDepth)
                return fail("containers nested more than " + std::to_string(kMaxStrokeJsonDepth) +
                            " deep");
            ++skipDepth_;
            return true;
        }
        if (depth_ == 0) {
            if (!object) return fail("the document is not an object");
            return push(Frame::Root);
        }
        switch (frames_[depth_ - 1]) {
            case Frame::Root:
                if (name_ != Name::StrokeList) return skip();
                if (object) return fail("\"StrokeList\" is not an array");
                sawList_ = true;
                return push(Frame::List);
            case Frame::List:
                if (!object) return fail(where() + " is not an object");
                scratch_.clear();
                sawPoints_ = false;
                name_ = Name::Other;
                return push(Frame::Stroke);
            case Frame::Stroke:
                if (name_ != Name::Points) return skip();
                if (object) return fail(where() + ": \"Points\" is not an array");
                sawPoints_ = true;
                return push(Frame::Points);
            case Frame::Points:
                if (!object) return fail(where() + ": a point is not an object");
                haveX_ = haveY_ = false;
                name_ = Name::Other;
                return push(Frame::Point);
            case Frame::Point:
                if (coordinate()) return fail(where() + ": \"X\" and \"Y\" must be numbers");
                return skip();
        }
        return true;
    }
    bool close() {
        ++events;
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        switch (frames_[depth_ - 1]) {
            case Frame::Point:
                if (!haveX_ || !haveY_) return fail(where() + ": \"X\" or \"Y\" is missing");
                scratch_.push_back(point_);
                break;
            case Frame::Stroke: {
                if (!sawPoints_) return fail(where() + " has no \"Points\" array");
                auto stroke = std::make_shared<StrokeModel>();
                stroke->penColor = pen_.penColor;
                stroke->penSize = pen_.penSize;
                // Exactly as many as there are: the scratch keeps the slack.
                stroke->strokePoints.assign(scratch_.begin(), scratch_.end());
                strokes.push_back(std::move(stroke));
                break;
            }
            case Frame::Root:
                if (!sawList_) return fail("no \"StrokeList\" array at the top");
                break;
            case Frame::List:
            case Frame::Points:
                break;
        }
        --depth_;
        // Back in an object, the key that led here is used up.
        name_ = Name::Other;
        return true;
    }

    const StrokePen pen_;
    // Below a point everything is skipped, so five frames are all there are.
    std::array<Frame, 5> frames_{};
    size_t depth_ = 0;
    size_t skipDepth_ = 0;
    Name name_ = Name::Other;
    bool sawList_ = false;
    bool sawPoints_ = false;
    bool haveX_ = false;
    bool haveY_ = false;
    Point point_{};
    // The points of the stroke being read; reused from stroke to stroke.
    std::vector<Point> scratch_;
};

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Text in memory as a parser stream; a NUL byte reads as the end, which
// exhausted() tells apart from the real one.
class TextStream {
public:
    using Ch = char;
    explicit TextStream(std::string_view text)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

    Ch Peek() const { return at_ != end_ ? *at_ : '\0'; }
    Ch Take() { return at_ != end_ ? *at_++ : '\0'; }
    size_t Tell() const { return size_t(at_ - begin_); }
    bool exhausted() const { return at_ == end_; }
    void skipSpaces() {
        while (at_ != end_ && isSpace(*at_)) ++at_;
    }

    // The parser only reads.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    const char* begin_;
    const char* at_;
    const char* end_;
};

// A file read through one buffer of a fixed size. The buffer ends in a NUL
// after its bytes, so that looking ahead costs no test. A read error, or too
// long a stretch without a parse event, reads as the end of the file and is
// told by failed() or overlong().
class FileSource {
public:
    FileSource(std::FILE* file, size_t bufferSize, const uint64_t& events)
        : file_(file), buffer_(std::max<size_t>(bufferSize, 1) + 1), events_(events) {}

    // Where the first bytes go, before the first refill.
    char* start() { return buffer_.data(); }
    // Moves [at, end) on to the next bytes of the file, empty at its end.
    void refill(char*& at, char*& end) {
        consumed_ += size_t(end - buffer_.data());
        at = end = buffer_.data();
        *end = '\0';
        if (done_) return;
        if (events_ != eventsSeen_) {
            eventsSeen_ = events_;
            quietSince_ = consumed_;
        } else if (consumed_ - quietSince_ > kMaxStrokeJsonToken) {
            overlong_ = done_ = true;
            return;
        }
        const size_t n = std::fread(buffer_.data(), 1, buffer_.size() - 1, file_);
        if (n == 0) {
            failed_ = std::ferror(file_) != 0;
            done_ = true;
            return;
        }
        end = buffer_.data() + n;
        *end = '\0';
    }
    size_t offsetOf(const char* at) const { return consumed_ + size_t(at - buffer_.data()); }
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    bool overlong() const { return overlong_; }

private:
    std::FILE* file_;
    std::vector<char> buffer_;
    const uint64_t& events_;
    size_t consumed_ = 0;  // bytes before the buffer's first
    bool done_ = false;
    bool failed_ = false;
    bool overlong_ = false;
    uint64_t eventsSeen_ = ~uint64_t(0);
    size_t quietSince_ = 0;
};

// A file as a parser stream: two pointers into the source's buffer.
class FileStream {
public:
    using Ch = char;
    explicit FileStream(FileSource& source)
        : source_(&source), at_(source.start()), end_(source.start()) {
        source.refill(at_, end_);
    }

    Ch Peek() const { return *at_; }
    Ch Take() {
        if (at_ == end_) return '\0';
        const Ch c = *at_++;
        if (at_ == end_) source_->refill(at_, end_);
        return c;
    }
    size_t Tell() const { return source_->offsetOf(at_); }
    bool exhausted() const { return at_ == end_ && source_->done(); }
    void skipSpaces() {
        // The NUL after the buffer's bytes ends the loop.
        while (isSpace(*at_))
            if (++at_ == end_) source_->refill(at_, end_);
    }

    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    FileSource* source_;
    char* at_;
    char* end_;
};

// Found by argument-dependent lookup, these take the place of the parser's
// own whitespace skipping, which copies the stream on every call.
void SkipWhitespace(TextStream& in) {
    in.skipSpaces();
}
void SkipWhitespace(FileStream& in) {
    in.skipSpaces();
}

}  // namespace
}  // namespace sx

// Both streams are cheap to copy, so the parser reads through a local copy
// that the compiler can keep in registers.
template <>
struct rapidjson::StreamTraits<sx::TextStream> {
    enum { copyOptimization = 1 };
};
template <>
struct rapidjson::StreamTraits<sx::FileStream> {
    enum { copyOptimization = 1 };
};

namespace sx {
namespace {

const char* reasonOf(rapidjson::ParseErrorCode code) {
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return "the document is empty";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return "more text after the document";
        case rapidjson::kParseErrorValueInvalid:
            return "not a JSON value (NaN and Infinity are not numbers in JSON)";
        case rapidjson::kParseErrorObjectMissName:
            return "a key is missing";
        case rapidjson::kParseErrorObjectMissColon:
            return "a colon is missing after a key";
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
            return "a comma or '}' is missing";
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
            return "a comma or ']' is missing";
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
            return "a \\u escape without four hex digits";
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
            return "a \\u escape of half a surrogate pair";
        case rapidjson::kParseErrorStringEscapeInvalid:
            return "a bad escape or a control character in a string";
        case rapidjson::kParseErrorStringMissQuotationMark:
            return "a string without its closing quote";
        case rapidjson::kParseErrorStringInvalidEncoding:
            return "a string that is not UTF-8";
        case rapidjson::kParseErrorNumberTooBig:
            return "a number too large for a double";
        case rapidjson::kParseErrorNumberMissFraction:
            return "a number without digits after its point";
        case rapidjson::kParseErrorNumberMissExponent:
            return "a number without digits in its exponent";
        default:
            return "a syntax error";
    }
}

std::string invalidAt(size_t offset, const char* reason) {
    return "not valid JSON (at byte " + std::to_string(offset + 1) + "): " + reason;
}

// Parses `in` into `reader`: true when a whole stroke list was read, else
// false with the reason in `error`. Problems of the stream itself are the
// caller's to tell first.
template <typename Stream>
bool parse(Stream& in, StrokeListReader& reader, std::string& error) {
    rapidjson::Reader parser;
    const rapidjson::ParseResult result = parser.Parse<kParseFlags>(in, reader);
    if (!result) {
        if (result.Code() == rapidjson::kParseErrorTermination && !reader.error.empty())
            error = reader.error;
        else if (result.Code() != rapidjson::kParseErrorDocumentEmpty && in.exhausted() &&
                 result.Offset() == in.Tell())
            error = invalidAt(result.Offset(), "the document ends too early");
        else
            error = invalidAt(result.Offset(), reasonOf(result.Code()));
        return false;
    }
    // The parser stops at a NUL byte as at the end.
    if (!in.exhausted()) {
        error = invalidAt(in.Tell(), reasonOf(rapidjson::kParseErrorDocumentRootNotSingular));
        return false;
    }
    if (!reader.finished()) {
        error = reader.error.empty() ? "no \"StrokeList\" array at the top" : reader.error;
        return false;
    }
    return true;
}

}  // namespace

std::optional<StrokeModelList> strokeListFromJson(std::string_view json, const StrokePen& pen,
                                                  std::string& error) {
    StrokeListReader reader(pen);
    TextStream in(json);
    if (!parse(in, reader, error)) return std::nullopt;
    return std::move(reader.strokes);
}

std::optional<StrokeModelList> readStrokeListJsonFile(const std::string& path, const StrokePen& pen,
                                                      std::string& error, size_t bufferSize) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    // Our buffer is the only one.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    StrokeListReader reader(pen);
    FileSource source(file.get(), bufferSize, reader.events);
    FileStream in(source);
    const bool parsed = parse(in, reader, error);
    if (source.failed()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    if (source.overlong()) {
        error = "more than " + std::to_string(kMaxStrokeJsonToken >> 20) +
                " MiB without a value ending (at byte " + std::to_string(in.Tell() + 1) + ")";
        return std::nullopt;
    }
    if (!parsed) return std::nullopt;
    return std::move(reader.strokes);
}

}  // namespace sx
