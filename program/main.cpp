// Entry point: shows the five-source interference pattern.
#include "Intrf5tr.h"

int main() { return intrf5tr(); }
