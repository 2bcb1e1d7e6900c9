// Numbers read from a text stream as "in >> x" reads them in the C locale,
// without the per-number cost of the stream's sentry and number facet; and
// the tests of the text inputs that extraction alone leaves out: that a
// number was its token whole, and that nothing follows the declared data.
#ifndef BUILDER_TEXTNUM_H
#define BUILDER_TEXTNUM_H

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <locale>
#include <string>

#include "check.h"

// White space of the C locale, as the stream's sentry skips it.
inline bool isTextSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// After a number was read from buf: whether its token ended there. A
// stream stops a number at the first character that cannot continue it,
// so "1.5" read as an integer, or "5abc" and "0x1p3" read as floats, leave
// the rest of the token behind.
inline bool tokenEnds(std::streambuf* buf) {
    int c = buf->sgetc();
    return c == std::char_traits<char>::eof() || isTextSpace(c);
}
inline bool tokenEnds(std::istream& in) { return tokenEnds(in.rdbuf()); }

// Whether only white space is left in buf; reads it up to the end.
inline bool onlyWhiteSpaceLeft(std::streambuf* buf) {
    int c = buf->sgetc();
    while (isTextSpace(c)) c = buf->snextc();
    return c == std::char_traits<char>::eof();
}
inline bool onlyWhiteSpaceLeft(std::istream& in) { return onlyWhiteSpaceLeft(in.rdbuf()); }

// A read fails a number beyond the range of float as it fails a
// non-number: the line before the refusal says which it was.
// Whether a number beyond the range of float was noted last (CTextPlace
// then names that number).
inline bool& beyondFloatsNoted() {
    static bool noted = false;
    return noted;
}
inline void noteBeyondFloats(const char* path) {
    beyondFloatsNoted() = true;
    checkNote("%s: a number beyond the range of float (at most %.9g in magnitude)", path,
              double(FLT_MAX));
}

// Takes over the stream's buffer at its read position; the stream itself
// is not read again (its state is left as it was). Given the file's path,
// it notes a number beyond the range of float before the read fails.
class CTextFloats {
public:
    explicit CTextFloats(std::istream& in, const char* path = NULL)
        : m_buf(in.rdbuf()), m_failed(!in.good()), m_path(path) {
        m_text.reserve(32);
    }

    // The next number, or false where "in >> x" would fail (and every
    // later read then fails too, as on a stream with failbit or eofbit).
    bool read(float& out) {
        typedef std::char_traits<char> traits;
        const int eof = traits::eof();
        if (m_failed) return false;
        // The sentry: white space of the C locale; end of file fails.
        int c = m_buf->sgetc();
        while (isTextSpace(c)) c = m_buf->snextc();
        if (c == eof) return fail();

        // The characters the number facet takes: sign, leading zeros as
        // one, digits, one point, then an exponent after some digit.
        m_text.clear();
        if (c == '+' || c == '-') {
            m_text += char(c);
            c = m_buf->snextc();
        }
        bool mantissa = false;
        while (c == '0') {
            if (!mantissa) {
                m_text += '0';
                mantissa = true;
            }
            c = m_buf->snextc();
        }
        bool point = false, exponent = false;
        while (c != eof) {
            if (c >= '0' && c <= '9') {
                m_text += char(c);
                mantissa = true;
            } else if (c == '.' && !point && !exponent) {
                m_text += '.';
                point = true;
            } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
                m_text += 'e';
                exponent = true;
                c = m_buf->snextc();
                if (c == eof) break;
                if (c != '+' && c != '-') continue;
                m_text += char(c);
            } else {
                break;
            }
            c = m_buf->snextc();
        }
        // A number that ends the file sets eofbit: the next read fails.
        if (c == eof) m_failed = true;

        const char* text = m_text.c_str();
        char* end = NULL;
        float v = std::strtof(text, &end);
        if (end == text || *end != '\0') return fail();
        if (v == std::numeric_limits<float>::infinity() ||
            v == -std::numeric_limits<float>::infinity()) {
            if (m_path) noteBeyondFloats(m_path);
            return fail();
        }
        out = v;
        return true;
    }

    // The next integer, or false where "in >> n" would fail: a sign, then
    // decimal digits, within the range of long.
    bool read(long& out) {
        const int eof = std::char_traits<char>::eof();
        if (m_failed) return false;
        int c = m_buf->sgetc();
        while (isTextSpace(c)) c = m_buf->snextc();
        if (c == eof) return fail();
        bool negative = c == '-';
        if (c == '+' || c == '-') c = m_buf->snextc();
        const unsigned long limit = negative ? 0ul - (unsigned long)LONG_MIN : (unsigned long)LONG_MAX;
        unsigned long v = 0;
        bool digits = false, beyond = false;
        for (; c >= '0' && c <= '9'; c = m_buf->snextc()) {
            digits = true;
            unsigned long digit = (unsigned long)(c - '0');
            if (v > (limit - digit) / 10)
                beyond = true;
            else
                v = v * 10 + digit;
        }
        if (c == eof) m_failed = true;
        if (!digits || beyond) return fail();
        out = negative ? (v == limit ? LONG_MIN : -long(v)) : long(v);
        return true;
    }

    // As "in >> x", and the number must be its token whole: true (as a
    // condition) unless the read failed or left part of the token.
    CTextFloats& operator>>(float& out) {
        m_last = read(out) && tokenEnds(m_buf);
        if (!m_last) m_failed = true;
        return *this;
    }
    CTextFloats& operator>>(long& out) {
        m_last = read(out) && tokenEnds(m_buf);
        if (!m_last) m_failed = true;
        return *this;
    }
    explicit operator bool() const { return m_last; }

    bool onlyWhiteSpaceLeft() { return ::onlyWhiteSpaceLeft(m_buf); }

private:
    bool fail() {
        m_failed = true;
        return false;
    }

    std::streambuf* m_buf;
    bool m_failed;
    const char* m_path;
    bool m_last = true;
    std::string m_text;
};

// Where a text file's reading stopped, for the line before a refusal: the
// line and the number there. Found by reading the file again from its
// start, so that the reads that succeed pay nothing for it.
class CTextPlace {
public:
    CTextPlace(const char* path, std::streambuf* buf) : m_path(path), m_buf(buf) {}

    // A read that failed: names the token where it stopped, or the end of
    // the file. The format tells what the read was for.
    [[gnu::format(printf, 2, 3)]] void noteRead(const char* format, ...) const {
        va_list args;
        va_start(args, format);
        note(false, format, args);
        va_end(args);
    }
    // A number read whole whose value is refused: names that number.
    [[gnu::format(printf, 2, 3)]] void noteValue(const char* format, ...) const {
        va_list args;
        va_start(args, format);
        note(true, format, args);
        va_end(args);
    }

private:
    void note(bool valueBefore, const char* format, va_list args) const {
        typedef std::char_traits<char> traits;
        char what[160];
        std::vsnprintf(what, sizeof(what), format, args);
        std::streamoff at = m_buf->pubseekoff(0, std::ios::cur, std::ios::in);
        if (at < 0 || m_buf->pubseekpos(0, std::ios::in) != std::streampos(0)) {
            checkNote("%s: %s", m_path, what);
            return;
        }
        // The token that ends at or before `at`, and the one around it.
        long line = 1, lastLine = 1;
        std::string token, last;
        int c = m_buf->sgetc();
        for (std::streamoff i = 0; i < at && c != traits::eof(); ++i, c = m_buf->snextc()) {
            if (!isTextSpace(c)) {
                if (token.size() < kShown) token += char(c);
                continue;
            }
            if (!token.empty()) {
                last.swap(token);
                token.clear();
                lastLine = line;
            }
            if (c == '\n') ++line;
        }
        bool inToken = c != traits::eof() && !isTextSpace(c);
        for (; inToken && c != traits::eof() && !isTextSpace(c); c = m_buf->snextc())
            if (token.size() < kShown) token += char(c);
        if (!token.empty()) {
            last.swap(token);
            lastLine = line;
        }
        // A read that stopped at white space read its number whole and
        // refused it (beyond its type); one at the end of the file found no
        // number, unless it noted one beyond the floats.
        bool atEnd = c == traits::eof();
        if (valueBefore || inToken || !atEnd || beyondFloatsNoted())
            checkNote("%s: line %ld: \"%s\": %s", m_path, lastLine, last.c_str(), what);
        else
            checkNote("%s: line %ld: the file ends: %s", m_path, last.empty() ? 1 : lastLine, what);
    }

    static const size_t kShown = 40;  // characters of a token shown
    const char* m_path;
    std::streambuf* m_buf;
};

// CHECK(e), with a line before the message when e fails (note, an
// expression, is evaluated only then). e is evaluated once.
#define CHECK_NOTED(e, note)                                                   \
    (static_cast<bool>(e) ? void(0)                                            \
                          : ((note), checkFailed(CHECK_TEXT(e), __FILE__, __LINE__, \
                                                 __PRETTY_FUNCTION__)))

#endif
