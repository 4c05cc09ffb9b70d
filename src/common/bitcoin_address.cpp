/*
 * Accepts a text when either of two decoders takes it, trying segwit first and base58check second.
 * Each turns characters into digits, then checks the length, the checksum and the network, and
 * returns false at the first rule broken. The decoders keep no state between calls, so their order
 * does not change the answer.
 */
#include "common/bitcoin_address.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <vector>

namespace {

// BIP 173 / BIP 350.
quint32 bech32Polymod(const std::vector<int> &values)
{
    static const quint32 generator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    quint32 chk = 1;
    for (int v : values) {
        // chk holds 30 bits: the top five leave before the shift and choose which generators are
        // mixed back in.
        const quint32 top = chk >> 25;
        chk = ((chk & 0x1ffffff) << 5) ^ quint32(v);
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1)
                chk ^= generator[i];
    }
    return chk;
}

bool isSegwitAddress(const QString &text)
{
    static const QByteArray charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    // Either case is accepted but not a mixture.
    if (text.size() > 90 || (text != text.toLower() && text != text.toUpper()))
        return false;
    const QByteArray s = text.toLower().toLatin1();
    const qsizetype separator = s.lastIndexOf('1');
    // At least six characters must follow the separator, so data.front() below exists.
    if (separator < 1 || separator + 7 > s.size())
        return false;
    const QByteArray hrp = s.left(separator);
    if (hrp != "bc" && hrp != "tb")
        return false;
    std::vector<int> data;
    for (qsizetype i = separator + 1; i < s.size(); ++i) {
        const qsizetype v = charset.indexOf(s[i]);
        if (v < 0)
            return false;
        data.push_back(int(v));
    }
    // The checksum also covers the prefix, as its high bits, a zero and its low five bits.
    std::vector<int> values;
    for (char c : hrp)
        values.push_back(uchar(c) >> 5);
    values.push_back(0);
    for (char c : hrp)
        values.push_back(uchar(c) & 31);
    values.insert(values.end(), data.begin(), data.end());
    const quint32 check = bech32Polymod(values);
    const int version = data.front();
    if (version > 16 || check != (version == 0 ? 1u : 0x2bc830a3u))
        return false;
    // The witness program: 5-bit groups back to bytes, no padding beyond 4 zero bits.
    QByteArray program;
    int acc = 0, bits = 0;
    // Skips the version in front and the six checksum groups at the end.
    for (size_t i = 1; i + 6 < data.size(); ++i) {
        acc = (acc << 5) | data[i];
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            program.append(char((acc >> bits) & 0xff));
        }
    }
    // A 32-byte program takes 52 groups, 260 bits, so 4 bits are left and must be zero.
    if (bits >= 5 || ((acc << (8 - bits)) & 0xff))
        return false;
    if (program.size() < 2 || program.size() > 40)
        return false;
    return version != 0 || program.size() == 20 || program.size() == 32;
}

bool isBase58CheckAddress(const QString &text)
{
    static const QByteArray alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    if (text.size() < 26 || text.size() > 35)
        return false;
    // Big-endian base-256 digits of the base-58 number.
    std::vector<uchar> bytes;
    for (QChar c : text) {
        const qsizetype digit = c.unicode() < 128 ? alphabet.indexOf(char(c.unicode())) : -1;
        if (digit < 0)
            return false;
        int carry = int(digit);
        // Multiplies the number so far by 58 and adds the digit, lowest byte first. For "zz", 57 *
        // 58 + 57 = 3363 is stored as the bytes 13 and 35.
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            carry += 58 * *it;
            *it = uchar(carry & 0xff);
            carry >>= 8;
        }
        while (carry) {
            bytes.insert(bytes.begin(), uchar(carry & 0xff));
            carry >>= 8;
        }
    }
    // Leading '1' digits are zeros that added nothing to the number, so each is put back as a zero
    // byte.
    for (QChar c : text) {
        if (c != u'1')
            break;
        bytes.insert(bytes.begin(), 0);
    }
    // One version byte, 20 bytes of hash and 4 of checksum.
    if (bytes.size() != 25)
        return false;
    const QByteArray payload(reinterpret_cast<const char *>(bytes.data()), 21);
    const QByteArray hash = QCryptographicHash::hash(QCryptographicHash::hash(payload, QCryptographicHash::Sha256),
                                                     QCryptographicHash::Sha256);
    if (hash.left(4) != QByteArray(reinterpret_cast<const char *>(bytes.data()) + 21, 4))
        return false;
    const uchar version = bytes[0];
    return version == 0x00 || version == 0x05 || version == 0x6f || version == 0xc4;
}

} // namespace

bool IsBitcoinAddress(const QString &address)
{
    return isSegwitAddress(address) || isBase58CheckAddress(address);
}
