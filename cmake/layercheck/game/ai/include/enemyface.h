/* Declares the enemy count, which weaponface.cpp doubles to get its damage. */
int EnemyCount();
