#include "common.h"
namespace tarvok::assets {
void makeEnemies(Output&) {}
void makeBosses(Output&) {}
void makeProps(Output&) {}
void makeEffects(Output&) {}
void makeHud(Output&) {}
void makeUi(Output&) {}
void makeFrontEnd(Output&) {}
}
