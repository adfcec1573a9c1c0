// Images for analysis tests: the fixture photos of tests/data (binary PPM,
// so that no decoder is needed) and small generated scenes whose content is
// known: uniform frames, skies over vegetation, night scenes, screenshots
// and documents.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/vision/bitmap.h"

namespace pq::vision::test {

inline std::string testDataPath(const std::string& relative)
{
    return std::string(PQ_TEST_DATA_DIR) + "/" + relative;
}

// Reads a binary PPM (P6, maxval 255) without comments.
inline Bitmap readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0)
        throw std::runtime_error("not a binary 8-bit PPM: " + path);
    in.get(); // the single whitespace before the pixels
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.rgb.resize(std::size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(bitmap.rgb.data()), std::streamsize(bitmap.rgb.size()));
    if (!in)
        throw std::runtime_error("truncated PPM: " + path);
    return bitmap;
}

inline Bitmap facePhoto() { return readPpm(testDataPath("faces/astronaut.ppm")); }

inline Bitmap uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Bitmap bitmap{width, height, {}, std::nullopt};
    bitmap.rgb.reserve(std::size_t(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        bitmap.rgb.push_back(r);
        bitmap.rgb.push_back(g);
        bitmap.rgb.push_back(b);
    }
    return bitmap;
}

inline void setPixel(Bitmap& bitmap, int x, int y, int r, int g, int b)
{
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height)
        return;
    std::uint8_t* p = bitmap.rgb.data() + (std::size_t(y) * bitmap.width + x) * 3;
    p[0] = std::uint8_t(std::clamp(r, 0, 255));
    p[1] = std::uint8_t(std::clamp(g, 0, 255));
    p[2] = std::uint8_t(std::clamp(b, 0, 255));
}

inline void fillRect(Bitmap& bitmap, int x0, int y0, int w, int h, int r, int g, int b)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            setPixel(bitmap, x, y, r, g, b);
}

// Nearest-neighbour resampling: enough to grow a fixture past the analysis size.
inline Bitmap resized(const Bitmap& source, int width, int height)
{
    Bitmap out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3), std::nullopt};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x * source.width / width;
            const int sy = y * source.height / height;
            std::copy_n(source.rgb.data() + (std::size_t(sy) * source.width + sx) * 3, 3,
                        out.rgb.data() + (std::size_t(y) * width + x) * 3);
        }
    return out;
}

// Box blur of the given radius, a stand-in for a shaken or out-of-focus take.
inline Bitmap blurred(const Bitmap& source, int radius)
{
    Bitmap out = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int sx = std::clamp(x + dx, 0, source.width - 1);
                        const int sy = std::clamp(y + dy, 0, source.height - 1);
                        sum += source.rgb[(std::size_t(sy) * source.width + sx) * 3 + c];
                        ++count;
                    }
                out.rgb[(std::size_t(y) * source.width + x) * 3 + c] = std::uint8_t(sum / count);
            }
    return out;
}

// Every channel scaled by the factor: an under- or overexposed take.
inline Bitmap exposed(const Bitmap& source, double factor)
{
    Bitmap out = source;
    for (std::uint8_t& v : out.rgb)
        v = std::uint8_t(std::clamp(std::lround(v * factor), 0L, 255L));
    return out;
}

// A clear blue sky over a meadow: smooth blue above, textured green below.
inline Bitmap skyOverMeadow(int width = 480, int height = 320)
{
    Bitmap bitmap = uniform(width, height, 0, 0, 0);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 18.0);
    const int horizon = height * 45 / 100;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y < horizon) {
                const double t = double(y) / horizon;
                setPixel(bitmap, x, y, int(70 + 70 * t), int(130 + 50 * t), int(225 + 15 * t));
            } else {
                const double n = noise(random);
                setPixel(bitmap, x, y, int(50 + n * 0.6), int(125 + n), int(40 + n * 0.5));
            }
        }
    return bitmap;
}

// A dark street at night: near black with sensor noise and a few lamps.
inline Bitmap nightStreet(int width = 480, int height = 320)
{
    Bitmap bitmap = uniform(width, height, 0, 0, 0);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int base = 12 + (y * 14) / height;
            const int n = int(noise(random));
            setPixel(bitmap, x, y, base + n, base + n, base + 4 + n);
        }
    for (int i = 0; i < 6; ++i)
        fillRect(bitmap, 40 + i * 75, 150 + (i % 2) * 20, 5, 5, 255, 240, 200);
    return bitmap;
}

// Rows of dark word-shaped marks on a light ground.
inline void drawTextLines(Bitmap& bitmap, int x0, int y0, int width, int lines, int lineHeight, int gray,
                          std::mt19937& random)
{
    std::uniform_int_distribution<int> wordWidth(8, 34);
    for (int line = 0; line < lines; ++line) {
        const int y = y0 + line * lineHeight * 2;
        for (int x = x0; x < x0 + width;) {
            const int w = std::min(wordWidth(random), x0 + width - x);
            // Letters: a mark with gaps, so the strokes have edges inside words.
            for (int lx = 0; lx < w; lx += 4)
                fillRect(bitmap, x + lx, y, 3, lineHeight, gray, gray, gray);
            x += w + 6;
        }
    }
}

// A window of a desktop program: flat panels, one-pixel frames, buttons and
// text, as a screenshot shows it.
inline Bitmap screenshot(int width = 512, int height = 384)
{
    Bitmap bitmap = uniform(width, height, 240, 240, 240);
    std::mt19937 random(3);
    fillRect(bitmap, 0, 0, width, 28, 60, 90, 160); // title bar
    fillRect(bitmap, 20, 48, width - 40, 1, 160, 160, 160);
    fillRect(bitmap, 20, 48, 1, height - 100, 160, 160, 160);
    fillRect(bitmap, 20, height - 52, width - 40, 1, 160, 160, 160);
    fillRect(bitmap, width - 21, 48, 1, height - 100, 160, 160, 160);
    fillRect(bitmap, 21, 49, width - 42, height - 101, 255, 255, 255);
    drawTextLines(bitmap, 36, 64, width - 200, 10, 7, 30, random);
    for (int i = 0; i < 4; ++i) {
        const int y = 64 + i * 40;
        fillRect(bitmap, width - 140, y, 100, 26, 120, 120, 120);
        fillRect(bitmap, width - 139, y + 1, 98, 24, 225, 225, 225);
        drawTextLines(bitmap, width - 126, y + 10, 70, 1, 6, 20, random);
    }
    return bitmap;
}

// A printed page photographed: text on slightly uneven paper with noise.
inline Bitmap documentPhoto(int width = 384, int height = 512)
{
    Bitmap bitmap = uniform(width, height, 0, 0, 0);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = 215 + (x * 20) / width + int(noise(random));
            setPixel(bitmap, x, y, v, v, v - 4);
        }
    drawTextLines(bitmap, 30, 40, width - 60, 20, 8, 40, random);
    return bitmap;
}

} // namespace pq::vision::test
