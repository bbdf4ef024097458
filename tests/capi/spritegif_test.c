#include "spritegif.h"
int main(void) { return spritegif_version()[0] == '1' ? 0 : 1; }
