#pragma once

namespace korvalen::cpu {

// Instruction-set extensions the CRC engine can use, as far as both the processor and the
// operating system (which must save the wider register state) allow them.
struct Features {
    bool pclmul = false;      // PCLMULQDQ with SSE4.1
    bool vpclmul256 = false;  // VPCLMULQDQ on 256-bit registers with AVX2
    bool vpclmul512 = false;  // VPCLMULQDQ on 512-bit registers with AVX-512 F, VL and BW
};

// Detected once; cheap to call afterwards.
const Features& features();

}  // namespace korvalen::cpu
