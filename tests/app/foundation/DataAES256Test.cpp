/*
 * Tests AES encryption, Base64 coding and the repair of broken UTF-8 on plain byte buffers. Texts
 * go in through bytesOf, and most results come back as optional bytes, where no value means
 * refusal and an empty value is a real answer. Some AES results are held against the openssl
 * program, which opensslEnc runs as a child process with keys prepared by keyBuffer and hex. Later
 * tests cover round trips, refused input and a shared vector slot that is cleared after use. The
 * Base64 and UTF-8 tests need no outside program and compare with fixed tables.
 */
#include "app/foundation/Extension/Data+AES256.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sx;

namespace {

// Copies the bytes as they stand, with no terminator. A literal ends at its first zero byte when
// it becomes a view, so texts with a zero inside must come in as std::string with a given length.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Gives two lowercase digits a byte, high half first, so 0xAF becomes "af". The openssl arguments
// -K and -iv take this form, and it keeps failure messages readable.
std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A key text as the cipher sees it: its bytes in a zero-filled buffer of the
// key size.
Bytes keyBuffer(std::string_view key, size_t size) {
    // With size 32 the 9 bytes of "short key" are followed by 23 zeros, while a text of 40 bytes
    // loses its last 8.
    Bytes buffer(size, 0);
    std::copy_n(key.begin(), std::min(size, key.size()), buffer.begin());
    return buffer;
}

// Runs the openssl program's "enc" with a fixed argument list; none when it
// cannot be run or fails.
std::optional<Bytes> opensslEnc(const QStringList& arguments, const Bytes& input) {
    const QString program = QStandardPaths::findExecutable("openssl");
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    // The arguments go to the program as a list without a shell, so nothing in them needs quoting.
    process.start(program, QStringList{"enc"} + arguments);
    if (!process.waitForStarted(10000)) return std::nullopt;
    process.write(reinterpret_cast<const char*>(input.data()), qint64(input.size()));
    // The end of input must be signalled: without it "enc" keeps waiting for more bytes and the
    // wait below runs into its 10-second limit.
    process.closeWriteChannel();
    // The exit code means something only after a normal exit, so the exit status is tested before
    // it.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    return Bytes(out.begin(), out.end());
}

// ---- AES ---------------------------------------------------------------------

TEST(AESKeySize, FollowsTheKeyTextsLengthInCharacters) {
    // The length is counted in UTF-16 units: 8 units choose 16 bytes, 24 choose 24, and the other
    // lengths here choose 32. "1234567" plus an accented letter is 8 units although it is 9 bytes,
    // and six digits plus an emoji are 6 + 2 = 8. Sixteen characters give 32, not 16.
    const struct {
        std::string key;
        size_t size;
    } cases[] = {
        {"", 32},
        {"12345678", 16},
        {"1234567", 32},
        {"1234567\xC3\xA9", 16},         // 8 characters in 9 bytes
        {"123456\xF0\x9F\x98\x80", 16},  // an emoji counts two
        {"1234567890123456", 32},
        {"123456789012345678901234", 24},
        {"12345678901234567890123456789012", 32},
    };
    for (const auto& c : cases) EXPECT_EQ(keysizeForKey(c.key), c.size) << c.key;
}

// Each case is the category's operation and the same cipher run by the
// openssl program, with the key and vector as the category builds them.
TEST(AESAgainstOpenSSL, GivesTheSameCipherBytes) {
    if (QStandardPaths::findExecutable("openssl").isEmpty()) {
        GTEST_SKIP() << "needs the openssl program";
    }
    // These are 61 bytes, so the padded modes have to add 3 bytes to reach 64.
    const Bytes plain = bytesOf("The quick brown fox jumps over the lazy dog, not whole blocks");
    // Exactly two blocks, because the case without padding accepts whole blocks only.
    const Bytes block32 = bytesOf("0123456789abcdef0123456789ABCDEF");
    const Bytes iv = bytesOf("vector-of-16-byt and more");  // only 16 bytes count

    // The key text's length picks the cipher in AESEncryptDataWithKey: 24 characters mean AES-192,
    // and the 8 of key8 mean AES-128 with eight zero bytes after the text.
    const std::string key24 = "MTIzNDU2Nzg5MDEyMzQ1Njc4";  // a 24-character key text
    const std::string key8 = "eightkey";
    const std::string shortKey = "short key";
    const std::string longKey(40, 'k');

    struct Case {
        const char* name;
        // Computed while the table is being built, before openssl runs, and checked for a value in
        // the loop.
        std::optional<Bytes> ours;
        QStringList arguments;
        Bytes input;
    };
    const Case cases[] = {
        {"AES-192-ECB with PKCS#7, as the text encryption",
         AESEncryptDataWithKey(plain, key24, kCryptPKCS7Padding | kCryptECBMode),
         {"-aes-192-ecb", "-K", QString::fromStdString(hex(keyBuffer(key24, 24)))},
         plain},
        {"AES-256-CBC, zero-padded key, given vector",
         AES256EncryptDataWithKey(plain, shortKey, iv),
         {"-aes-256-cbc", "-K", QString::fromStdString(hex(keyBuffer(shortKey, 32))), "-iv",
          QString::fromStdString(hex(Bytes(iv.begin(), iv.begin() + 16)))},
         plain},
        {"AES-256-CBC, key cut at 32 bytes, zero vector",
         AES256EncryptDataWithKey(plain, longKey),
         {"-aes-256-cbc", "-K", QString::fromStdString(hex(keyBuffer(longKey, 32))), "-iv",
          QString::fromStdString(hex(Bytes(16, 0)))},
         plain},
        {"AES-128-ECB without padding",
         AESEncryptDataWithKey(block32, key8, kCryptECBMode),
         {"-aes-128-ecb", "-nopad", "-K", QString::fromStdString(hex(keyBuffer(key8, 16)))},
         block32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output must hold cipher bytes alone, so no salt header may come before them.
        const auto theirs = opensslEnc(c.arguments + QStringList{"-nosalt"}, c.input);
        // Both checks stop the test before an empty optional could be dereferenced below.
        ASSERT_TRUE(theirs.has_value());
        ASSERT_TRUE(c.ours.has_value());
        EXPECT_EQ(hex(*c.ours), hex(*theirs));
    }
}

TEST(AESRoundTrip, DecryptingGivesThePlainBytesBack) {
    // The check mark takes three bytes, which makes 40 bytes in all and 48 after padding.
    const Bytes plain = bytesOf("Scribbix note \xE2\x9C\x93 with some length to it");
    const Bytes iv = bytesOf("0123456789ABCDEF");
    // Texts of 8, 24 and 13 characters, which lead to keys of 16, 24 and 32 bytes.
    for (const std::string key : {"12345678", "123456789012345678901234", "any other key"}) {
        // Adding 0u gives both entries the same unsigned type, which a braced list in a range loop
        // needs. The first entry lacks the ECB flag and so runs in CBC mode.
        for (uint32_t options :
             {0u + kCryptPKCS7Padding, 0u + (kCryptPKCS7Padding | kCryptECBMode)}) {
            const auto cipher = AESEncryptDataWithKey(plain, key, options);
            ASSERT_TRUE(cipher.has_value()) << key << " " << options;
            // PKCS#7 adds between 1 and 16 bytes, so even whole blocks grow: 40 bytes give (40 /
            // 16 + 1) * 16 = 48, and 32 bytes would give 48 as well.
            EXPECT_EQ(cipher->size(), (plain.size() / 16 + 1) * 16);
            EXPECT_EQ(AESDecryptDataWithKey(*cipher, key, options), plain) << key << " " << options;
        }
        const auto cbc = AES256EncryptDataWithKey(plain, key, iv);
        ASSERT_TRUE(cbc.has_value());
        EXPECT_EQ(AES256DecryptDataWithKey(*cbc, key, iv), plain);
        // In CBC decryption the vector is mixed into the first block alone. The padding at the end
        // still checks out without it, so the call can succeed and yet return 16 different leading
        // bytes.
        EXPECT_NE(AES256DecryptDataWithKey(*cbc, key), plain);  // the vector matters
    }
}

TEST(AESOptions, VectorRulesAndRefusedInput) {
    const Bytes plain = bytesOf("sixteen byte blk, and a second one");
    const std::string key = "a key text";
    const Bytes iv = bytesOf("0123456789ABCDEF");
    Bytes longIv = iv;
    longIv.insert(longIv.end(), {'x', 'y', 'z'});

    // Only the first 16 bytes of a vector count; ECB takes none.
    EXPECT_EQ(AES256EncryptDataWithKey(plain, key, longIv),
              AES256EncryptDataWithKey(plain, key, iv));
    const uint32_t ecb = kCryptPKCS7Padding | kCryptECBMode;
    // This function takes the key size as a number instead of deriving it from the text, which
    // lets the refusals below ask for sizes that no key text would lead to.
    EXPECT_EQ(cryptDataWithOperation(plain, kCryptEncrypt, key, 32, ecb, iv),
              cryptDataWithOperation(plain, kCryptEncrypt, key, 32, ecb, std::nullopt));
    // A short vector is padded with zeros.
    EXPECT_EQ(AES256EncryptDataWithKey(plain, key, Bytes{}), AES256EncryptDataWithKey(plain, key));

    // Empty input with padding is one block of padding.
    const auto empty = AESEncryptDataWithKey(Bytes{}, key, ecb);
    ASSERT_TRUE(empty.has_value());
    // The block consists of sixteen bytes of value 16, which is how PKCS#7 marks that nothing but
    // padding is there.
    EXPECT_EQ(empty->size(), 16u);

    // What the cipher refuses gives no data.
    EXPECT_FALSE(AESEncryptDataWithKey(bytesOf("fifteen bytes!!"), key, kCryptECBMode));
    // Options of 0 mean CBC without padding, which needs whole blocks just as ECB does; the input
    // has 15 bytes.
    EXPECT_FALSE(AESEncryptDataWithKey(bytesOf("fifteen bytes!!"), key, 0));
    // AES knows keys of 16, 24 and 32 bytes, so 20 is refused.
    EXPECT_FALSE(cryptDataWithOperation(plain, kCryptEncrypt, key, 20, ecb, std::nullopt));
    EXPECT_FALSE(cryptDataWithOperation(plain, 2, key, 32, ecb, std::nullopt));
    // Cipher text comes in whole blocks, and with padding there is at least one of them, so 15
    // bytes and no bytes are both refused.
    EXPECT_FALSE(AESDecryptDataWithKey(bytesOf("fifteen bytes!!"), key, ecb));
    EXPECT_FALSE(AESDecryptDataWithKey(Bytes{}, key, ecb));
    // The wrong key leaves padding that does not check out.
    const auto cipher = AESEncryptDataWithKey(plain, key, ecb);
    ASSERT_TRUE(cipher.has_value());
    // About one wrong key in 256 leaves a last byte that passes as padding. Text and keys are
    // fixed here, so the outcome is the same in each run; take care when changing them.
    EXPECT_FALSE(AESDecryptDataWithKey(*cipher, "another key text", ecb));
}

TEST(AESVectors, AreRandomAndTheSharedSlotKeepsTheLastOne) {
    const auto a = generateInitializationVector();
    const auto b = generateInitializationVector();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    // Two random vectors of 128 bits are equal so rarely that the comparison is dependable.
    EXPECT_NE(*a, *b);

    setShareInitializationVector(a);
    setShareInitializationVector(b);
    EXPECT_EQ(shareInitializationVector(), b);
    // Setting no value empties the slot, which also keeps this test's vector from reaching later
    // tests in the same process.
    setShareInitializationVector(std::nullopt);
    EXPECT_FALSE(shareInitializationVector());
}

// ---- Base64 -------------------------------------------------------------------

TEST(Base64, BothAlphabetsEncodeAndDecode) {
    // The alphabets differ in their last two characters, so the data has to reach values 62 and
    // 63: 0xFB 0xFF splits into the six-bit groups 62, 63 and 60, which read "+/8" or "-_8". Both
    // forms keep the "=" padding.
    const struct {
        Bytes data;
        std::string standard;
        std::string webSafe;
    } cases[] = {
        {{}, "", ""},
        {bytesOf("f"), "Zg==", "Zg=="},
        {bytesOf("fo"), "Zm8=", "Zm8="},
        {bytesOf("foo"), "Zm9v", "Zm9v"},
        {bytesOf("foobar"), "Zm9vYmFy", "Zm9vYmFy"},
        {{0xFB, 0xFF}, "+/8=", "-_8="},
        {{0xFB, 0xEF, 0xBE, 0x00}, "++++AA==", "----AA=="},
        {{0x00, 0x00, 0x00}, "AAAA", "AAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standard);
        EXPECT_EQ(base64EncodedStandardString(c.data), c.standard);
        EXPECT_EQ(base64EncodedWebSafeString(c.data), c.webSafe);
        EXPECT_EQ(dataWithBase64EncodedStandardString(c.standard), c.data);
        EXPECT_EQ(dataWithBase64EncodedWebSafeString(c.webSafe), c.data);
    }
    // Each alphabet refuses the other's own characters.
    EXPECT_FALSE(dataWithBase64EncodedWebSafeString("+/8="));
    EXPECT_FALSE(dataWithBase64EncodedStandardString("-_8="));
}

TEST(Base64, AnyAlphabetOf64DistinctCharactersWorks) {
    // Runs from "/" to "A", so it has the same 64 characters while each value maps to a different
    // one.
    std::string reversed(kBase64StandardTable.rbegin(), kBase64StandardTable.rend());
    const Bytes data = bytesOf("any bytes \x01\xFF");
    const auto text = base64EncodedStringWithTable(data, reversed);
    ASSERT_TRUE(text.has_value());
    // A different text shows that the given alphabet was used and not the standard one.
    EXPECT_NE(*text, base64EncodedStandardString(data));
    // The decoder works from a reverse table, which has to be filled from the alphabet before
    // decoding.
    Base64DecodingTable table{};
    ASSERT_TRUE(convertBase64EncodingTable(reversed, table));
    EXPECT_EQ(dataWithBase64EncodedString(*text, table), data);

    // Each entry breaks one rule. The reversed alphabet ends in "A", so putting "A" in front of
    // the shortened one makes a duplicate while the length stays 64.
    const std::string refused[] = {
        reversed.substr(1),           // 63 characters
        "A" + reversed.substr(1),     // "A" twice
        "=" + reversed.substr(1),     // the padding character
        "\xC3" + reversed.substr(1),  // not ASCII
    };
    for (const auto& alphabet : refused) {
        EXPECT_FALSE(base64EncodedStringWithTable(data, alphabet));
        // Starts as a copy of a valid table, so a refused alphabet that had written even part of
        // its entries would show up in the comparison.
        Base64DecodingTable untouched = table;
        EXPECT_FALSE(convertBase64EncodingTable(alphabet, untouched));
        EXPECT_EQ(untouched, table);
    }
}

TEST(Base64, DecoderRules) {
    // An empty result and a refusal are different answers: "====" decodes to no bytes, while "Zm8"
    // gives no value. The text with the line break has 8 characters, so it is refused for its
    // content and not for its length.
    const struct {
        std::string text;
        std::optional<Bytes> data;
    } cases[] = {
        {"", Bytes{}},
        {"Zm8", std::nullopt},  // not a multiple of 4
        {"Zm9vY", std::nullopt},
        {"Zm9v", bytesOf("foo")},
        {"Zg==", bytesOf("f")},
        {"Zm8=", bytesOf("fo")},
        {"Z===", Bytes{}},  // one character left: no whole byte
        {"====", Bytes{}},
        {"AAAA", Bytes{0, 0, 0}},
        {"A!!A", std::nullopt},        // outside the alphabet: nothing, not zeros
        {"Zm=v", std::nullopt},        // "=" only at the end
        {"Zm9v\r\nZg", std::nullopt},  // line breaks are not part of the text
        {"Zm\xC3\xA9", std::nullopt},  // not ASCII
        {std::string("Zm\0v", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dataWithBase64EncodedStandardString(c.text), c.data) << c.text;
    }
}

// ---- UTF-8 ----------------------------------------------------------------------

TEST(UTF8Healing, ReplacesBytesThatStartNoValidSequence) {
    // The replacement character U+FFFD in its three UTF-8 bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    // A broken sequence gives one replacement for each of its bytes, while a sequence that is
    // valid so far and cut off by the end is dropped. After 0xE0 the next byte must be at least
    // 0xA0, so 0xE0 0x80 could not be completed by more data and gets two replacements. Some
    // literals are split because a hex escape would swallow a following "b" or "A" as another
    // digit.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"a\xE2\x82", "a"},  // cut off by the end
        {"a\xF0\x9F\x98", "a"},
        {"a\xE2"
         "A",
         "a" + fffd + "A"},  // not cut off: broken
        {"a\xE2\x82"
         "A",
         "a" + fffd + fffd + "A"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\x80", fffd},             // lone continuation byte
        {"\xC0\xAF", fffd + fffd},  // overlong
        {"\xE0\x80\xAF", fffd + fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},                        // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},             // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},  // five-byte form
        {"a\xE0\x80", "a" + fffd + fffd},  // a cut-off overlong stays broken
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const Bytes in = bytesOf(c.in);
        EXPECT_EQ(dataByHealingUTF8Stream(in), bytesOf(c.out)) << hex(in);
        // The string form must heal in the same way as the byte form.
        EXPECT_EQ(UTF8String(in), c.out) << hex(in);
    }
}

}  // namespace
