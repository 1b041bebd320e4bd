#include "core/print/cp1252.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevane {

namespace {

// Bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char toCp1252(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

qsizetype appendCp1252(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    out.resize(at + text.size());
    return writeCp1252(out.data() + at, text);
}

qsizetype writeCp1252(char* p, const QString& text) {
    // Print lines are plain ASCII nearly always: copied in one pass, sixteen characters at a
    // time where the processor can; a line with any other character is done again one
    // character at a time.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    char16_t all = 0;
#if defined(__SSE2__)
    __m128i wide = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        wide = _mm_or_si128(wide, _mm_or_si128(a, b));
        // Saturated, which only a character past 0xFF tells apart: such a line is done again.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(a, b));
    }
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), wide);
    for (const char16_t u : lanes) all |= u;
#endif
    for (; i < n; ++i) {
        all |= units[i];
        p[i] = static_cast<char>(units[i]);
    }
    if (all < 0x80) return -1;
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char b = toCp1252(u);
        if (b == '?' && u != u'?' && first < 0) first = i;
        *p++ = b;
    }
    return first;
}

QString fromCp1252(const QByteArray& bytes) { return fromCp1252(bytes.constData(), bytes.size()); }

QString fromCp1252(const char* data, qsizetype size) {
    if (size == 0) return QString::fromLatin1(data, 0);
    QString out;
    fromCp1252Into(out, data, size);
    return out;
}

void fromCp1252Into(QString& out, const char* data, qsizetype size) {
    out.resize(size);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    // Windows-1252 and Latin-1 differ only in bytes 0x80 to 0x9F: every byte is widened in one
    // pass, sixteen at a time where the processor can; a line with any byte from 0x80 up
    // (rare) is looked at again for those.
    qsizetype i = 0;
    bool high = false;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    for (; i + 16 <= size; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        any = _mm_or_si128(any, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), _mm_unpackhi_epi8(b, zero));
    }
    high = _mm_movemask_epi8(any) != 0;
#endif
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        high |= b >= 0x80;
        p[i] = b;
    }
    if (!high) return;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b >= 0x80 && b < 0xA0) p[i] = kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(0xFFFD);
    }
}

}  // namespace brevane
