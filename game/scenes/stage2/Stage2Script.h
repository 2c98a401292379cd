// Stage 2's script: the talk keys and the boss sequence's skip and name
// card.
#pragma once

// The talk keys, from the input step while a talk shows its text: the
// skip (button 5) and, after each line (button 4), the closing rules.
// Then the boss sequence's skip.
void Stage2Script_SkipTalk();
void Stage2Script_CloseTalk();
void Stage2Script_SkipSequence();

// The boss's name card.
void Stage2Script_DrawNameCard();
