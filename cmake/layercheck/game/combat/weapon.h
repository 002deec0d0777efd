/* Declares the weapon damage, which two sources define differently; one program can link only one
   of them. */
int WeaponDamage();
