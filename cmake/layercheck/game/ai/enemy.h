/* Declares the enemy health from which weapon aim and one damage variant are derived. */
int EnemyHealth();
