// Starting data of the simulated account. Small on purpose: every test starts from these records,
// adds what it needs through window.SimHooks and reads the results back.
// The numbers are made up.
window.SIM_DATA = {
  me: {
    number: '5511999990000',
    pushname: 'Loja Talvecast',
    status: 'Atendimento de segunda a sexta',
    battery: 87,
    plugged: false,
    phone: {
      device_manufacturer: 'Simulado',
      device_model: 'Celular de teste',
      os_version: '13',
      os_build_number: 'SIM.13.1',
      mcc: '724',
      mnc: '05',
      wa_version: '2.23.20.76',
    },
  },

  // People the account knows. "saved" means the number is in the phone's address book.
  contacts: [
    { number: '5511988880001', name: 'Ana Souza', pushname: 'Ana', saved: true, status: 'Disponível' },
    { number: '5511988880002', name: 'Bruno Lima', pushname: 'Bruno L.', saved: true, status: '' },
    { number: '5521977770003', name: 'Carla Mendes', pushname: 'Carla', saved: true, status: 'No trabalho' },
    { number: '5531966660004', name: '', pushname: 'Diego', saved: false, status: 'Olá! Eu estou usando o WhatsApp.' },
  ],

  // Numbers that have no account: checks answer "invalid" and sends to them fail.
  unregistered: ['5511900000000', '5511911111111'],

  groups: [
    {
      id: '120363000000000001@g.us',
      subject: 'Clientes VIP',
      owner: '5511999990000',
      desc: 'Ofertas antecipadas',
      inviteCode: 'SimVipConvite01',
      created: 1700000000,
      participants: [
        { number: '5511999990000', admin: true, superAdmin: true },
        { number: '5511988880001', admin: false },
        { number: '5521977770003', admin: true },
      ],
    },
    {
      id: '120363000000000002@g.us',
      subject: 'Equipe de vendas',
      owner: '5511988880002',
      desc: '',
      inviteCode: 'SimEquipeConvite2',
      created: 1700500000,
      participants: [
        { number: '5511988880002', admin: true, superAdmin: true },
        { number: '5511999990000', admin: false },
      ],
    },
  ],

  // Groups the account is not in yet but could join by link.
  joinable: [
    {
      id: '120363000000000003@g.us',
      subject: 'Promoções da semana',
      owner: '5531966660004',
      desc: 'Entre pelo link',
      inviteCode: 'SimPromoConvite3',
      created: 1701000000,
      participants: [{ number: '5531966660004', admin: true, superAdmin: true }],
    },
  ],

  // Conversation history; every message here has been read already.
  chats: [
    {
      id: '5511988880001@c.us',
      messages: [
        { fromMe: false, body: 'Bom dia! Vocês abrem sábado?', t: 1702000000 },
        { fromMe: true, body: 'Bom dia, Ana! Abrimos das 9h às 13h.', t: 1702000060 },
      ],
    },
    {
      id: '5521977770003@c.us',
      messages: [{ fromMe: false, body: 'Obrigada pelo atendimento.', t: 1702100000 }],
    },
    {
      id: '120363000000000001@g.us',
      messages: [{ fromMe: false, author: '5521977770003', body: 'Bem-vindos ao grupo!', t: 1702200000 }],
    },
  ],
};
