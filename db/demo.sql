-- Demo data for a private server (load db/schema.sql first). Login "demo", password "demo123".
-- One campaign in every status, contacts in every validation and delivery state, media and sellers.

INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha, disparos_quebra, disparos_tempo_quebra,
                     disparos_tempo, diretorio_imagem)
VALUES (1, 'Loja Demonstração', '00.000.000/0001-00', 'demo', md5('demo123'), 20, 5, 10, '/tmp/talvecast-imagens/'),
       (2, 'Outra Loja', '11.111.111/0001-11', 'outra', md5('outra123'), 0, 0, 5, NULL);

INSERT INTO midia (codigo, url, arquivo)
VALUES (1, 'https://example.com/promo.png', 'promo.png'),
       (2, 'https://example.com/natal.jpg', 'promoção de natal.jpg');

INSERT INTO whatsap_vendedores (codigo, telefone) VALUES (1, '(11) 98888-7777'), (2, '21 97777-6666');

INSERT INTO whatsap_disparo (codigo, campanha, data, hora, imagem, titulo, texto, status, uf, usuario,
                             empresa, tipo, texto_link, lista, disparador)
VALUES (1, 101, '2026-11-02', '09:00:00', '1', 'Ofertas de novembro', 'Olá! Confira as ofertas.<br>Até domingo.', 'A', 'SP', 1, 1, 1, 'Fale com um vendedor', 'Clientes SP', 0),
       (2, 101, '2026-11-02', '09:00:00', '', 'Ofertas de novembro (2)', 'Oi! Temos novidades.', 'A', 'SP', 1, 1, 1, 'Fale com um vendedor', 'Clientes SP', 0),
       (3, 102, '2026-11-10', '14:30:00', '2', 'Natal', 'Feliz Natal!', 'U', 'RJ', 1, 1, 1, '', 'Clientes RJ', 0),
       (4, 103, '2026-10-01', '08:00:00', '', 'Pausada', 'Campanha parada.', 'P', 'SP', 1, 1, 1, '', 'Todos', 0),
       (5, 104, '2026-09-15', '10:00:00', '', 'Setembro', 'Obrigado pela preferência.', 'E', 'MG', 1, 1, 1, '', 'Clientes MG', 0),
       (6, 201, '2026-11-05', '11:00:00', '', 'Da outra loja', 'Não é da demo.', 'A', 'SP', 2, 2, 1, '', 'Outra', 0);

INSERT INTO whatsap_disparo_vendedores (disparo, vendedor) VALUES (101, 1), (102, 2);

INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, validado, ativo)
VALUES (1, 'Ana', '(11) 91234-0001', NULL, 'S', 'N', 'S'),
       (2, 'Bruno', '11 91234-0002', '', 'S', 'N', 'S'),
       (3, 'Carla', '11912340003', '5511912340003@c.us', 'S', 'S', 'S'),
       (4, 'Davi', '(21) 3333-4444', '0', 'N', 'S', 'S'),
       (5, 'Elisa', 'sem telefone', NULL, 'S', 'N', 'N'),
       (6, 'Fábio', '(31) 99876-5432', '5531998765432@c.us', 'S', 'S', 'S');

INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado, data, hora)
VALUES (1, 1, 'N', NULL, NULL), (2, 2, 'N', NULL, NULL), (1, 3, 'N', NULL, NULL), (2, 4, 'C', NULL, NULL),
       (1, 5, 'N', NULL, NULL), (3, 3, 'S', '2026-11-10', '15:00:00'), (3, 6, 'N', NULL, NULL),
       (4, 1, 'N', NULL, NULL), (5, 6, 'S', '2026-09-15', '10:05:00');
