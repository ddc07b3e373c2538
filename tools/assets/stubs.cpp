/*
 * Empty versions of the interface generators: calling them leaves Output unchanged.
 */
#include "common.h"
namespace tarvok::assets {
void makeHud(Output&) {}
void makeUi(Output&) {}
void makeFrontEnd(Output&) {}
}
