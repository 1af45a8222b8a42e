/*
 * Turns each scan status into the word shown for it in reports.
 */
#include "integrity/IntegrityResults.h"

namespace korvalen {

std::string_view IntegrityStatusName(IntegrityStatus status) {
    switch (status) {
        case IntegrityStatus::Passed: return "Passed";
        case IntegrityStatus::Failed: return "Failed";
        case IntegrityStatus::Saved: return "Saved";
        case IntegrityStatus::Unreadable: return "Unreadable";
        case IntegrityStatus::Missing: return "Missing";
    }
    // Reached only by a value outside the five enumerators, which the switch names one by one.
    return "Unreadable";
}

}  // namespace korvalen
