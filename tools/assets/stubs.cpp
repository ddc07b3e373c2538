#include "common.h"
namespace tarvok::assets {
void makeProps(Output&) {}
void makeEffects(Output&) {}
void makeHud(Output&) {}
void makeUi(Output&) {}
void makeFrontEnd(Output&) {}
}
