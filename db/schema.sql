-- The campaign database as Talvecast uses it. The real database belongs to the software that
-- creates customers, campaigns, contacts, media and sellers; Talvecast never creates or alters
-- tables. This file describes the tables and columns the program reads and writes, and is what the
-- tests, the benchmarks and the demo load into a private server.
--
-- Statements are separated by a semicolon at the end of a line. The indexes come last, one
-- CREATE INDEX statement each, so that a benchmark can load the schema without them.

CREATE TABLE cliente (
  codigo INT NOT NULL AUTO_INCREMENT,
  fantasia VARCHAR(100),
  cnpj VARCHAR(18),
  usuario VARCHAR(45),
  senha VARCHAR(45),            -- md5() hex digest of the login password
  cloudinary_url VARCHAR(200),
  cloudinary_apikey VARCHAR(45),
  cloudinary_preset VARCHAR(45),
  disparos_quebra INT,          -- messages per batch before a long break; 0 = never
  disparos_tempo_quebra INT,    -- long break, minutes
  disparos_tempo INT,           -- pause after every message, seconds
  diretorio_imagem VARCHAR(100),-- folder of the campaign images, ending with a path delimiter
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per message of a campaign; rows sharing `campanha` form one campaign.
CREATE TABLE whatsap_disparo (
  codigo INT NOT NULL AUTO_INCREMENT,
  campanha INT,
  data DATE,
  hora TIME,
  imagem VARCHAR(300),          -- midia.codigo of the image, or empty
  titulo VARCHAR(300),
  texto LONGTEXT,
  status VARCHAR(1),            -- A new, U paused (may be sent), P paused (refused), E finished
  uf VARCHAR(2),
  usuario INT,
  empresa INT,                  -- cliente.codigo
  tipo INT,
  texto_link VARCHAR(300),      -- not empty: append the seller's click-to-chat link
  lista VARCHAR(85),
  disparador INT,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE whatsap_disparo_contatos (
  disparo INT NOT NULL,         -- whatsap_disparo.codigo
  contato INT NOT NULL,         -- whatsap_contatos.codigo
  enviado VARCHAR(1) DEFAULT 'N', -- N pending, S handed to the engine, C no account
  data DATE,
  hora TIME
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE whatsap_contatos (
  codigo INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(100),
  telefone VARCHAR(16),         -- national number with area code, as typed
  id_whatsap VARCHAR(50),       -- chat id once known; "0" = no account; empty/null = never checked
  whatsapp VARCHAR(1) DEFAULT 'S',
  validado VARCHAR(1) DEFAULT 'N',
  ativo VARCHAR(1) DEFAULT 'S',
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE midia (
  codigo INT NOT NULL AUTO_INCREMENT,
  url VARCHAR(300),
  arquivo VARCHAR(200),         -- file name inside cliente.diretorio_imagem
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE whatsap_vendedores (
  codigo INT NOT NULL AUTO_INCREMENT,
  telefone VARCHAR(16),
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- `disparo` holds the campaign number (whatsap_disparo.campanha), not a message row code.
CREATE TABLE whatsap_disparo_vendedores (
  disparo INT NOT NULL,
  vendedor INT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE catalogo (
  codigo INT NOT NULL AUTO_INCREMENT,
  data DATE,
  catalogo LONGBLOB,
  ativo VARCHAR(1),             -- S for the one current catalogue
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Indexes the program's queries need on large campaigns.
-- Login: select codigo from cliente where usuario = :login and senha = md5(:senha).
CREATE INDEX cliente_usuario ON cliente (usuario);
-- Campaign list: where empresa = :cliente ... order by campanha desc, codigo desc.
CREATE INDEX whatsap_disparo_empresa ON whatsap_disparo (empresa, campanha, codigo);
-- Every dispatch and validation query starts at the message rows of one campaign.
CREATE INDEX whatsap_disparo_campanha ON whatsap_disparo (campanha);
-- The join from a message row to its contacts, and the per-contact "enviado" update
-- (where disparo = ... and contato = ...), which otherwise scans the whole table per contact.
CREATE INDEX whatsap_disparo_contatos_disparo ON whatsap_disparo_contatos (disparo, contato);
-- The seller of a campaign.
CREATE INDEX whatsap_disparo_vendedores_disparo ON whatsap_disparo_vendedores (disparo);
-- The current catalogue.
CREATE INDEX catalogo_ativo ON catalogo (ativo);
