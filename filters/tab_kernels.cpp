#include "filters/tab_kernels.h"

#include <vector>

#include "filters/fast_path.h"
#include "filters/processor.h"
#include "filters/text_filter.h"

#if defined(RETROTEXT_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace retrotext::kernels {
namespace {

using namespace fastpath;

std::size_t blankTabsByGroups(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t done = 0;
    for (; done + groupSize <= in.size() && positionsOf(endMark, &in[done]) == 0;
         done += groupSize) {
        copyGroupReplacing(out + done, &in[done], tab, blank);
    }
    return done;
}

#if defined(RETROTEXT_AVX2_KERNELS)

// With AVX2, four groups of 32 bytes are looked at together, since a block
// of text seldom holds an end mark: one test for an end mark in 128 bytes,
// and three instructions to make the tabs of 32 bytes blanks. The stretch
// that holds the first end mark, and the last bytes, go by groups of 16.

constexpr std::size_t wideGroup = 2 * groupSize;
constexpr std::size_t stretch = 4 * wideGroup;

__attribute__((target("avx2"))) __m256i loadWide(const std::uint8_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) __m256i marksIn(__m256i bytes) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(endMark)));
}

// A tab plus the distance to a blank is a blank.
__attribute__((target("avx2"))) void storeBlanked(std::uint8_t* to, __m256i bytes) {
    const __m256i tabs = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(tab)));
    const __m256i toBlank = _mm256_set1_epi8(static_cast<char>(blank - tab));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_add_epi8(bytes, _mm256_and_si256(tabs, toBlank)));
}

__attribute__((target("avx2"))) std::size_t blankTabsByStretches(std::span<const std::uint8_t> in,
                                                                 std::uint8_t* out) {
    std::size_t done = 0;
    for (; done + stretch <= in.size(); done += stretch) {
        const __m256i a = loadWide(&in[done]);
        const __m256i b = loadWide(&in[done + wideGroup]);
        const __m256i c = loadWide(&in[done + 2 * wideGroup]);
        const __m256i d = loadWide(&in[done + 3 * wideGroup]);
        const __m256i marks = _mm256_or_si256(_mm256_or_si256(marksIn(a), marksIn(b)),
                                              _mm256_or_si256(marksIn(c), marksIn(d)));
        if (!_mm256_testz_si256(marks, marks)) {
            break;
        }
        storeBlanked(out + done, a);
        storeBlanked(out + done + wideGroup, b);
        storeBlanked(out + done + 2 * wideGroup, c);
        storeBlanked(out + done + 3 * wideGroup, d);
    }
    return done + blankTabsByGroups(in.subspan(done), out + done);
}

#endif
}  // namespace

std::vector<BlankKernel> blankKernels() {
    std::vector<BlankKernel> kernels;
#if defined(RETROTEXT_AVX2_KERNELS)
    if (canRunAvx2()) {
        kernels.push_back(blankTabsByStretches);
    }
#endif
    kernels.push_back(blankTabsByGroups);
    return kernels;
}

namespace {

const BlankKernel fastestBlank = blankKernels().front();

}  // namespace

std::size_t blankTabsBeforeEndMark(std::span<const std::uint8_t> in, std::uint8_t* out) {
    return fastestBlank(in, out);
}

}  // namespace retrotext::kernels
