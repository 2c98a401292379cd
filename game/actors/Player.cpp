// The player record.
#include "Player.h"

PlayerRecord Player = {};
