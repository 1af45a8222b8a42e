/*
 * Maps each scan event onto the integrity display. started clears the list, counted sets the bar's
 * range, each finished file steps the bar, results append lines, and finished shows the time taken
 * and restores the caption.
 */
#include "forms/IntegrityPageTexts.h"

#include "integrity/IntegrityScan.h"

namespace korvalen::forms {

void IntegrityPageTexts::started() {
    display_.clearList();
    display_.setWindowCaption("Running Integrity Check - Reading...");
}

void IntegrityPageTexts::counted(int files) {
    display_.addListItem(std::to_string(files) + " system files found");
    // With zero files the old maximum is kept, which keeps the maximum above 0.
    if (files > 0) display_.setProgressMax(files);
    display_.setProgressValue(0);
}

// The percentage is the bar's own, so it says what the bar shows.
void IntegrityPageTexts::entryReached() {
    // With a bar at 3 of 12, ProgressPercent is given 3 and 12.
    display_.setWindowCaption(std::to_string(ProgressPercent(display_.progressValue(), display_.progressMax())) +
                              "% done - Running Integrity Check");
}

void IntegrityPageTexts::fileRead(const std::string& name) { display_.setCurrentFile(name); }

// The scan's own counts are ignored; the bar is stepped from its current value instead.
void IntegrityPageTexts::fileDone(int /*done*/, int /*total*/) {
    // The cap keeps the value within the maximum: at 5 of 5 it stays 5.
    if (display_.progressValue() + 1 <= display_.progressMax()) {
        display_.setProgressValue(display_.progressValue() + 1);
    }
}

void IntegrityPageTexts::fileResult(const IntegrityFileResult& result) {
    display_.addListItem(result.name + " -> " + std::string(IntegrityStatusName(result.status)));
}

void IntegrityPageTexts::finished(const IntegritySummary& summary) {
    display_.setTimeTaken("Time Taken: " + std::to_string(ElapsedMinutes(summary.elapsedSeconds)) + " Minutes");
    display_.setWindowCaption("Welcome To Korvalen");
    display_.setCurrentFile("Done Integrity Check!");
}

}  // namespace korvalen::forms
