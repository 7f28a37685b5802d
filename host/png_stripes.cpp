// Deflating a picture's scanlines in stripes. With one deflate stream the
// encoding took a third of a large picture's time; stripes of a
// quarter megabyte each, flushed to a byte boundary, join into one valid
// stream (a flush ends with an empty stored block, and only the last stripe
// ends the stream), at the cost of each stripe starting without the
// previous one's window: well under one per cent in size.
#include "png_stripes.h"

#include "basalt_threads.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace svgflt_host {
namespace {

constexpr size_t kStripeBytes = size_t{256} << 10;
constexpr size_t kStripesPerWorker = 4;
constexpr uint8_t kFilterUp = 2;

struct Stripe {
    uint32_t first = 0, end = 0;  // rows [first, end)
    std::vector<uint8_t> bytes;   // its raw deflate data
    uLong adler = 0;              // of its filtered scanlines
    size_t rawBytes = 0;
};

// Deflates what z holds to read, growing the stripe's bytes as needed.
bool Deflate(z_stream& z, Stripe& stripe, int flush) {
    for (;;) {
        if (z.avail_out == 0) {
            const size_t used = stripe.bytes.size();
            stripe.bytes.resize(used + std::max<size_t>(used / 2, 4096));
            z.next_out = stripe.bytes.data() + used;
            z.avail_out = static_cast<uInt>(stripe.bytes.size() - used);
        }
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return false;
        // Done once the input is read and, for a flush, the output fitted.
        if (z.avail_in == 0 && z.avail_out > 0 && (flush != Z_FINISH || result == Z_STREAM_END)) return true;
    }
}

// Deflates one stripe with z, a raw deflate stream fresh or just reset.
bool CompressStripe(z_stream& z, Stripe& stripe, size_t rowBytes, const PngRowSource& row, bool last) {
    bool ok = true;
    try {
        std::vector<uint8_t> previous(rowBytes, 0), current(rowBytes), filtered(rowBytes + 1);
        if (stripe.first > 0) row(stripe.first - 1, previous.data());
        // Rendered pictures deflate to a small part of their scanlines, so
        // the output starts at an eighth of the worst case and grows when
        // needed: zeroing the whole bound took longer than deflating a flat
        // stripe.
        const uLong bound = deflateBound(&z, static_cast<uLong>((rowBytes + 1) * (stripe.end - stripe.first)));
        stripe.bytes.resize(std::max<size_t>(4096, bound / 8));
        z.next_out = stripe.bytes.data();
        z.avail_out = static_cast<uInt>(stripe.bytes.size());
        stripe.adler = adler32(0, nullptr, 0);
        for (uint32_t y = stripe.first; y < stripe.end && ok; ++y) {
            row(y, current.data());
            filtered[0] = kFilterUp;
            for (size_t i = 0; i < rowBytes; ++i) filtered[i + 1] = static_cast<uint8_t>(current[i] - previous[i]);
            stripe.adler = adler32(stripe.adler, filtered.data(), static_cast<uInt>(filtered.size()));
            stripe.rawBytes += filtered.size();
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
            const int flush = y + 1 < stripe.end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
            ok = Deflate(z, stripe, flush);
            previous.swap(current);
        }
        stripe.bytes.resize(ok ? stripe.bytes.size() - z.avail_out : 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ok;
}

// One worker's share: stripes taken in turn from next, all deflated by one
// stream that is reset between them. A stream's state is about a quarter
// megabyte, and first touching one per stripe cost more than deflating a
// flat stripe; a reset stream deflates exactly as a fresh one.
bool CompressStripes(std::vector<Stripe>& stripes, std::atomic<size_t>& next, size_t rowBytes,
                     const PngRowSource& row, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool ok = true;
    for (size_t i = next++; i < stripes.size() && ok; i = next++) {
        ok = CompressStripe(z, stripes[i], rowBytes, row, i + 1 == stripes.size()) && deflateReset(&z) == Z_OK;
    }
    deflateEnd(&z);
    return ok;
}

// The zlib header for the level: deflate with a 32 KB window, and the
// level's class in the check bits.
void AppendHeader(int level, std::vector<uint8_t>* out) {
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += (31 - header % 31) % 31;
    out->push_back(static_cast<uint8_t>(header >> 8));
    out->push_back(static_cast<uint8_t>(header & 0xFF));
}

}  // namespace

bool CompressScanlines(uint32_t height, size_t rowBytes, const PngRowSource& row, int level, unsigned threads,
                       std::vector<uint8_t>* out) {
    if (height == 0 || rowBytes == 0) return false;
    try {
        const uint32_t rowsPerStripe = static_cast<uint32_t>(std::max<size_t>(1, kStripeBytes / (rowBytes + 1)));
        std::vector<Stripe> stripes;
        for (uint32_t first = 0; first < height; first += std::min(rowsPerStripe, height - first)) {
            Stripe stripe;
            stripe.first = first;
            stripe.end = first + std::min(rowsPerStripe, height - first);
            stripes.push_back(std::move(stripe));
        }
        // A thread costs about what deflating a stripe does, so each one
        // is given a few; the stripes, and so the stream, are the same
        // whatever the number.
        const size_t workers =
            std::min<size_t>(std::max(1u, threads), (stripes.size() + kStripesPerWorker - 1) / kStripesPerWorker);
        std::atomic<size_t> next{0};
        const bool compressed = basalt::EachPieceSideBySide(workers, static_cast<unsigned>(workers), 1, [&](size_t) {
            return CompressStripes(stripes, next, rowBytes, row, level) ? 1 : 0;
        }) == 1;
        if (!compressed) return false;
        size_t total = 6;
        for (const Stripe& stripe : stripes) total += stripe.bytes.size();
        out->clear();
        out->reserve(total);
        AppendHeader(level, out);
        uLong adler = stripes[0].adler;
        for (size_t i = 0; i < stripes.size(); ++i) {
            out->insert(out->end(), stripes[i].bytes.begin(), stripes[i].bytes.end());
            if (i > 0) adler = adler32_combine(adler, stripes[i].adler, static_cast<z_off_t>(stripes[i].rawBytes));
        }
        for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(adler >> shift));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace svgflt_host
