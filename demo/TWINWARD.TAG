      7ÄBÄ6¯2> UThe SysOp of the demo board has been notified. 2<6®BÄ7Ä
