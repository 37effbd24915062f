// The options every Linux tool answers, before anything else of a run.
#pragma once

// When the first argument is exactly "--help" or "--version", writes the
// option's text on the console and ends the process with 0: no banner, no
// colour, no file read, no configuration needed. Otherwise returns and
// changes nothing; elsewhere on the command line the two are unknown words.
void AnswerLongOption();
