// The widths at which the block scanners over a text (the word runs, the
// detector's shared pass) classify it: byte by byte, sixteen bytes a step
// (SSE2) or thirty-two (AVX2, where the processor has it). Every width gives
// the same answer; the scanners take the widest, and the tests hold each
// width the processor has to the byte-by-byte one.
#pragma once

#include <array>

namespace karvelon::text {

enum class BlockSteps { ByteByByte, Sixteen, ThirtyTwo };

inline constexpr std::array<BlockSteps, 3> ALL_BLOCK_STEPS = {BlockSteps::ByteByByte, BlockSteps::Sixteen,
                                                              BlockSteps::ThirtyTwo};

// Whether this processor (and this build) has the width.
bool block_steps_available(BlockSteps steps);

// The widest width available.
BlockSteps widest_block_steps();

}  // namespace karvelon::text
