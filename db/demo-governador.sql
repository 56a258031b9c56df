-- The demo's sending governor (loaded by scripts/demo after demo.sql; the tests that load demo.sql
-- alone keep it off). The demo customer has it on with small numbers, so that a newcomer sees it
-- hold sends back: 3 sends on the number's first day (campaign 101 has three), then 6, then 12; at
-- most 10 an hour and 20 a day; 10 ± 4 seconds between messages; no quiet hours, so that the demo
-- works at any hour. The tables are the program's own (it makes them the same way at the first
-- dispatch); they are made here so that the demo's settings can be in them from the start.
CREATE TABLE IF NOT EXISTS talvecast_esquema (
  tabela varchar(64) NOT NULL PRIMARY KEY,
  versao int NOT NULL,
  atualizado datetime NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS talvecast_governador (
  cliente int NOT NULL PRIMARY KEY,
  ligado char(1) NOT NULL DEFAULT 'N',
  limite_diario int NOT NULL,
  limite_hora int NOT NULL,
  aquecimento varchar(400) NOT NULL DEFAULT '',
  variacao_segundos int NOT NULL,
  silencio_inicio time NULL,
  silencio_fim time NULL,
  recusas_seguidas int NOT NULL,
  atualizado datetime NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO talvecast_esquema (tabela, versao, atualizado) VALUES ('talvecast_governador', 1, now());
INSERT INTO talvecast_governador (cliente, ligado, limite_diario, limite_hora, aquecimento, variacao_segundos,
                                  silencio_inicio, silencio_fim, recusas_seguidas, atualizado)
VALUES (1, 'S', 20, 10, '3, 6, 12', 4, NULL, NULL, 3, now());
