// NeuQuant: Anthony Dekker's Kohonen neural-network colour quantiser, in
// integer arithmetic so that a palette never depends on the machine. The
// network size is the palette size (128..256); the sample positions step
// through the image by one of the primes 499, 491, 487, 503 that does not
// divide the pixel count, so every part of the image is visited.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/common/cancel.h"
#include "core/imageops/raster/quantize_internal.h"

namespace mirovane::quantize_detail {

namespace {

constexpr int kCycles = 100;       // learning cycles
constexpr int kNetBiasShift = 4;   // colour values are kept << 4
constexpr int kIntBiasShift = 16;  // frequency and bias fractions
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;  // 1/1024
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDec = 30;  // the radius shrinks by 1/30 each cycle
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
constexpr int kPrimes[4] = {499, 491, 487, 503};

// Sampling every pixel of a large photograph buys nothing over a few hundred
// thousand samples; the sampling factor keeps the learning time bounded.
constexpr long long kWantedSamples = 1 << 17;
constexpr int kMaxSampleFactor = 30;

class Network {
public:
    explicit Network(int size)
        : size_(size),
          colour_{std::vector<int>(size), std::vector<int>(size), std::vector<int>(size)},
          freq_(size, kIntBias / size),
          bias_(size, 0),
          distance_(size),
          biasDistance_(size),
          radPower_(size >> 3) {
        for (int i = 0; i < size_; ++i)
            for (auto& channel : colour_) channel[i] = (i << (kNetBiasShift + 8)) / size_;
    }

    void Learn(const Raster& rgb, int bpp) {
        const int width = rgb.Width();
        const long long pixels = static_cast<long long>(width) * rgb.Height();
        const int sampleFactor = static_cast<int>(std::clamp<long long>(pixels / kWantedSamples, 1, kMaxSampleFactor));
        const int alphaDec = 30 + (sampleFactor - 1) / 3;
        const long long samples = pixels / sampleFactor;
        long long delta = samples / kCycles;
        if (delta == 0) delta = 1;

        long long step = kPrimes[3];
        for (int i = 0; i < 3; ++i)
            if (pixels % kPrimes[i] != 0) {
                step = kPrimes[i];
                break;
            }
        step %= pixels;

        int alpha = kInitAlpha;
        int radius = (size_ >> 3) * kRadiusBias;
        int rad = SetRadius(radius, alpha);

        long long pos = 0;
        for (long long i = 1; i <= samples; ++i) {
            const uint8_t* p = rgb.Row(static_cast<int>(pos / width)) + (pos % width) * bpp;
            const int b = p[0] << kNetBiasShift;
            const int g = p[1] << kNetBiasShift;
            const int r = p[2] << kNetBiasShift;
            const int j = Contest(b, g, r);
            AlterSingle(alpha, j, b, g, r);
            if (rad) AlterNeighbours(rad, j, b, g, r);
            pos += step;
            if (pos >= pixels) pos -= pixels;
            if (i % delta == 0) {
                ThrowIfStopped();
                alpha -= alpha / alphaDec;
                radius -= radius / kRadiusDec;
                rad = SetRadius(radius, alpha);
            }
        }
    }

    // Back to 0..255 colours; each neuron remembers its palette index.
    std::vector<RGB> Palette() {
        std::vector<RGB> palette(size_);
        neurons_.resize(size_);
        for (int i = 0; i < size_; ++i) {
            Neuron& n = neurons_[i];
            n.index = i;
            for (int c = 0; c < 3; ++c)
                n.c[c] = std::clamp((colour_[c][i] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255);
            palette[i] = RGB{static_cast<uint8_t>(n.c[2]), static_cast<uint8_t>(n.c[1]), static_cast<uint8_t>(n.c[0])};
        }
        BuildGreenIndex();
        return palette;
    }

    // The palette index of the colour nearest to (b, g, r) by the sum of the
    // channel distances; neurons are searched outwards from the green value.
    int Nearest(int b, int g, int r) const {
        int bestDistance = 1000;
        int best = 0;
        // Looks at one neuron; false once the green gap alone rules it and
        // everything beyond it (in that direction) out.
        auto consider = [&](const Neuron& n, int greenGap) {
            if (greenGap >= bestDistance) return false;
            int d = std::abs(greenGap) + std::abs(n.c[0] - b);
            if (d < bestDistance) {
                d += std::abs(n.c[2] - r);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = n.index;
                }
            }
            return true;
        };
        int up = greenIndex_[g];
        int down = up - 1;
        while (up < size_ || down >= 0) {
            if (up < size_) up = consider(neurons_[up], neurons_[up].c[1] - g) ? up + 1 : size_;
            if (down >= 0) down = consider(neurons_[down], g - neurons_[down].c[1]) ? down - 1 : -1;
        }
        return best;
    }

private:
    struct Neuron {
        int c[3];  // blue, green, red
        int index;
    };

    int SetRadius(int radius, int alpha) {
        int rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        for (int i = 0; i < rad; ++i) radPower_[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
        return rad;
    }

    // Finds the closest neuron (and moves its frequency and bias), returning
    // the best neuron once the bias against frequent winners is counted.
    // Flat loops over the channel arrays, so that they vectorise.
    int Contest(int b, int g, int r) {
        const int* blue = colour_[0].data();
        const int* green = colour_[1].data();
        const int* red = colour_[2].data();
        int* freq = freq_.data();
        int* bias = bias_.data();
        int* distance = distance_.data();
        int* biasDistance = biasDistance_.data();
        for (int i = 0; i < size_; ++i) {
            const int d = std::abs(blue[i] - b) + std::abs(green[i] - g) + std::abs(red[i] - r);
            distance[i] = d;
            biasDistance[i] = d - (bias[i] >> (kIntBiasShift - kNetBiasShift));
            const int betaFreq = freq[i] >> kBetaShift;
            freq[i] -= betaFreq;
            bias[i] += betaFreq << kGammaShift;
        }
        const int bestPos = FirstMinimum(distance);
        const int bestBiasPos = FirstMinimum(biasDistance);
        freq[bestPos] += kBeta;
        bias[bestPos] -= kBetaGamma;
        return bestBiasPos;
    }

    int FirstMinimum(const int* values) const {
        int least = values[0];
        for (int i = 1; i < size_; ++i) least = std::min(least, values[i]);
        int i = 0;
        while (values[i] != least) ++i;
        return i;
    }

    void Move(int i, int amount, int scale, int b, int g, int r) {
        colour_[0][i] -= (amount * (colour_[0][i] - b)) / scale;
        colour_[1][i] -= (amount * (colour_[1][i] - g)) / scale;
        colour_[2][i] -= (amount * (colour_[2][i] - r)) / scale;
    }

    void AlterSingle(int alpha, int i, int b, int g, int r) { Move(i, alpha, kInitAlpha, b, g, r); }

    void AlterNeighbours(int rad, int i, int b, int g, int r) {
        const int lo = std::max(i - rad, -1);
        const int hi = std::min(i + rad, size_);
        int j = i + 1, k = i - 1, m = 1;
        while (j < hi || k > lo) {
            const int a = radPower_[m++];
            if (j < hi) Move(j++, a, kAlphaRadBias, b, g, r);
            if (k > lo) Move(k--, a, kAlphaRadBias, b, g, r);
        }
    }

    // Sorts the neurons by green and records, for every green value, where
    // the search starts.
    void BuildGreenIndex() {
        std::stable_sort(neurons_.begin(), neurons_.end(),
                         [](const Neuron& a, const Neuron& b) { return a.c[1] < b.c[1]; });
        int previous = 0, start = 0;
        for (int i = 0; i < size_; ++i) {
            const int green = neurons_[i].c[1];
            if (green != previous) {
                greenIndex_[previous] = (start + i) >> 1;
                for (int v = previous + 1; v < green; ++v) greenIndex_[v] = i;
                previous = green;
                start = i;
            }
        }
        greenIndex_[previous] = (start + size_ - 1) >> 1;
        for (int v = previous + 1; v < 256; ++v) greenIndex_[v] = size_ - 1;
    }

    int size_;
    std::vector<int> colour_[3];  // blue, green, red while learning, << kNetBiasShift
    std::vector<int> freq_, bias_, distance_, biasDistance_, radPower_;
    std::vector<Neuron> neurons_;  // the palette sorted by green, for the search
    int greenIndex_[256] = {};
};

}  // namespace

void NeuQuantColors(const Raster& rgb, int bpp, int colors, PaletteImage& out) {
    Network network(colors);
    network.Learn(rgb, bpp);
    out.palette = network.Palette();

    // Photographs repeat colours heavily; remember each 24-bit colour's answer.
    constexpr size_t kColours = size_t{1} << 24;
    std::unique_ptr<uint8_t[]> answer(new uint8_t[kColours]);
    std::vector<uint64_t> known(kColours / 64, 0);
    const int width = rgb.Width();
    uint8_t* dst = out.indices.data();
    for (int y = 0; y < rgb.Height(); ++y) {
        if (y % 64 == 0) ThrowIfStopped();
        const uint8_t* p = rgb.Row(y);
        for (int x = 0; x < width; ++x, p += bpp) {
            const uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
            uint64_t& word = known[key >> 6];
            const uint64_t bit = uint64_t{1} << (key & 63);
            if (!(word & bit)) {
                answer[key] = static_cast<uint8_t>(network.Nearest(p[0], p[1], p[2]));
                word |= bit;
            }
            *dst++ = answer[key];
        }
    }
}

}  // namespace mirovane::quantize_detail
