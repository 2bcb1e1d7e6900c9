// Floats read from a text stream as "in >> x" reads them in the C locale,
// without the per-number cost of the stream's sentry and number facet.
#ifndef BUILDER_TEXTNUM_H
#define BUILDER_TEXTNUM_H

#include <cstdlib>
#include <istream>
#include <limits>
#include <string>

// Takes over the stream's buffer at its read position; the stream itself
// is not read again (its state is left as it was).
class CTextFloats {
public:
    explicit CTextFloats(std::istream& in) : m_buf(in.rdbuf()), m_failed(!in.good()) {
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
        while (c == ' ' || (c >= '\t' && c <= '\r')) c = m_buf->snextc();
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
            v == -std::numeric_limits<float>::infinity())
            return fail();
        out = v;
        return true;
    }

    // As "in >> x": true (as a condition) unless the read failed.
    CTextFloats& operator>>(float& out) {
        m_last = read(out);
        return *this;
    }
    explicit operator bool() const { return m_last; }

private:
    bool fail() {
        m_failed = true;
        return false;
    }

    std::streambuf* m_buf;
    bool m_failed;
    bool m_last = true;
    std::string m_text;
};

#endif
